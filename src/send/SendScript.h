// What vexal-send checks of a reply, the sequences of a script file, and the escapes of
// --escapes. Plain functions on texts, so every input can be tried on its own.
//
// A script holds one step a line; blanks before a keyword are ignored, "#" starts a comment
// line, and an empty line is skipped:
//   send COMMAND      send COMMAND (the rest of the line, as written)
//   expect TEXT       the reply, rendered as vexal-send prints it, is exactly TEXT
//   match REGEX       an ECMAScript-style regular expression finds a match in the rendered
//                     reply (terminal/ReplyPattern)
//   status NAME       the exchange ends with this status (ok, timeout, no-data, overflow,
//                     comm-error)
//   wait MS           pause MS milliseconds (0 to 3600000)
//   repeat N ... end  run the lines up to the matching "end" N times (1 to 1000000)
// expect, match and status belong to the send before them; a send has at most one of them.
#pragma once

#include "terminal/ReplyPattern.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Expectation {
    enum class Kind { None, Exact, Regex, Status };
    Kind kind = Kind::None;
    std::string text; // Exact: the reply; Regex: the expression as written
    int status = 0;   // Status: a ResponseStatus
    std::shared_ptr<const ReplyPattern> pattern; // Regex: compiled once
    int line = 0;                                // the script line (0: from the command line)
};

// The expectation of --expect REGEX; false with a one-line reason when it does not compile.
bool MakeRegexExpectation(const std::string& expression, Expectation& expectation,
                          std::string& error);
// Whether an exchange with this ResponseStatus and rendered reply meets the expectation. None
// expects status ok; Exact and Regex expect status ok and the reply.
bool MeetsExpectation(const Expectation& expectation, int status, const std::string& reply);
// What was expected, for the results: "VEXAL DEVSIM 1.0", "/^OK/", "status timeout"; empty for
// None.
std::string DescribeExpectation(const Expectation& expectation);

struct ScriptStep {
    enum class Kind { Send, Wait, Repeat };
    Kind kind = Kind::Send;
    int line = 0;
    std::string command;          // Send: the command, escapes decoded when asked
    Expectation expectation;      // Send
    long long number = 0;         // Wait: milliseconds; Repeat: count
    std::vector<ScriptStep> body; // Repeat
};

// Parses a script's text. With escapes, send and expect texts have their escapes decoded.
// False with "line N: reason" for the first fault; steps is then empty.
bool ParseSendScript(std::string_view text, bool escapes, std::vector<ScriptStep>& steps,
                     std::string& error);

// One exchange a run of steps makes, in the order sent.
struct PlannedSend {
    int line = 0;
    std::string command;
};

// The exchanges of steps run rounds times: how many there are (saturating far below the
// largest uint64_t), and into out those from the skip-th (0: the first) on, at most limit of
// them. sent says whether a send's command makes an exchange (an empty command may not, a
// command too long for one write does not).
uint64_t PlanSends(const std::vector<ScriptStep>& steps, long long rounds,
                   const std::function<bool(const std::string&)>& sent, uint64_t skip, size_t limit,
                   std::vector<PlannedSend>& out);

// Reads and parses the script file at path (UTF-8, taken as Latin-1 as commands are): a regular
// file, or a pipe or device read to its end (--script /dev/null is the empty script, as an
// empty file is; --script <(generate) works). False with the message for standard error (the
// file cannot be read, is larger than 16 MiB, or a line's fault).
bool LoadSendScript(const std::string& path, bool escapes, std::vector<ScriptStep>& steps,
                    std::string& error);

// The decimal number that is the whole of text, from low to high; false (value unchanged)
// otherwise.
bool ParseNumberInRange(std::string_view text, long long low, long long high, long long& value);

// Decodes \xNN (two hex digits), \r, \n, \t and \\ in text. False with a reason for any other
// backslash sequence or a truncated one.
bool DecodeEscapes(std::string_view text, std::string& decoded, std::string& error);
