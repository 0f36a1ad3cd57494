/*
 * Turns the text of a script into a tree of steps, plans the exchanges that tree makes, and judges
 * a reply against the expectation of its send. LoadSendScript gets the bytes from a pipe, a
 * character device or a file and hands them to ParseSendScript, which feeds a Parser line by line;
 * a repeat holds its own steps in its body, so later walks over the tree are recursive. PlanSends
 * counts the sends by multiplication instead of running the rounds, and collects just the part
 * that is asked for. The functions keep no state between calls: a failure comes back as false with
 * a message, and the loading and parsing functions then leave the step list empty.
 */
#include "send/SendScript.h"

#include "settings/FileBytes.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// One hour in milliseconds. The message for a bad wait spells this number out, so the two change
// together; the same goes for the limits on the regex length, the repeat count and the nesting.
constexpr long long kMaxWaitMs = 3600000;
constexpr size_t kMaxRegexLength = 4096;

constexpr long long kMaxRepeat = 1000000;
// Deeper nesting than this is a fault of the script, not a sequence anyone means.
constexpr size_t kMaxRepeatDepth = 16;

enum class Keyword { Send, Expect, Match, Status, Wait, Repeat, End };

struct KeywordRow {
    std::string_view name;
    Keyword keyword;
    bool takesText; // "end" takes nothing; every other keyword needs its text
};

// Line looks the keyword up here by its exact, case-sensitive name. A new keyword needs a row
// here, a case in the switch of Line, and its name in the "unknown step" message.
constexpr std::array<KeywordRow, 7> kKeywords = {{
    {"send", Keyword::Send, true},
    {"expect", Keyword::Expect, true},
    {"match", Keyword::Match, true},
    {"status", Keyword::Status, true},
    {"wait", Keyword::Wait, true},
    {"repeat", Keyword::Repeat, true},
    {"end", Keyword::End, false},
}};

// The statuses a script may expect; "aborted" and "expect-failed" are no outcome of a device.
constexpr std::array<std::string_view, 5> kExpectableStatuses = {"ok", "timeout", "no-data",
                                                                 "overflow", "comm-error"};

std::string LineError(int line, const std::string& reason) {
    return "line " + std::to_string(line) + ": " + reason;
}

// The state of one parse. blocks always has one entry more than repeatLines: the outermost list
// has no repeat line. The pointers in blocks stay valid because only the innermost list grows: a
// list that holds an open repeat gets no new step until that repeat's end has popped the body.
struct Parser {
    bool escapes;
    std::string error;
    // The open blocks: the outermost list first, then each repeat's body.
    std::vector<std::vector<ScriptStep>*> blocks;
    // The line of each repeat still open, outermost first; its size is the nesting depth, and its
    // last entry is the one named when the script stops without an end.
    std::vector<int> repeatLines;

    // Looks at the last step of the innermost open block only. An expectation right after a
    // repeat, an end or a wait therefore finds no send, while comment and empty lines in between
    // do not matter, as they add no step. The pointer holds until the next step is added to that
    // block.
    ScriptStep* LastSend() {
        std::vector<ScriptStep>& steps = *blocks.back();
        if (steps.empty() || steps.back().kind != ScriptStep::Kind::Send) {
            return nullptr;
        }
        return &steps.back();
    }

    bool Text(int line, std::string_view raw, std::string& out) {
        if (!escapes) {
            out = raw;
            return true;
        }
        std::string reason;
        if (!DecodeEscapes(raw, out, reason)) {
            error = LineError(line, reason);
            return false;
        }
        return true;
    }

    bool Expect(int line, Keyword keyword, std::string_view text) {
        ScriptStep* send = LastSend();
        if (send == nullptr) {
            error = LineError(line, "an expectation needs a send on the line before it");
            return false;
        }
        // Without this check a second expectation would silently replace the first.
        if (send->expectation.kind != Expectation::Kind::None) {
            error = LineError(line, "the send of line " + std::to_string(send->line) +
                                        " has an expectation already");
            return false;
        }
        // Filled in aside and moved into the send once it is complete. The line is set here
        // because MakeRegexExpectation leaves it alone.
        Expectation expectation;
        expectation.line = line;
        switch (keyword) {
        case Keyword::Expect:
            expectation.kind = Expectation::Kind::Exact;
            if (!Text(line, text, expectation.text)) {
                return false;
            }
            break;
        case Keyword::Match: {
            std::string reason;
            if (!MakeRegexExpectation(std::string(text), expectation, reason)) {
                error = LineError(line, reason);
                return false;
            }
            break;
        }
        // Only Status gets here, as Line calls this for three keywords. The list is asked first,
        // so a name that ExchangeStatusOfName might know but a script may not expect is refused
        // too.
        default: {
            bool known = false;
            for (const std::string_view name : kExpectableStatuses) {
                known = known || name == text;
            }
            if (!known || !ExchangeStatusOfName(text, expectation.status)) {
                error = LineError(line, "unknown status \"" + std::string(text) +
                                            "\" (ok, timeout, no-data, overflow, comm-error)");
                return false;
            }
            expectation.kind = Expectation::Kind::Status;
            expectation.text = text;
            break;
        }
        }
        send->expectation = std::move(expectation);
        return true;
    }

    // Handles one line without its line ending; true also for a line that adds nothing. After
    // false the parse is over, since a failed line may leave a half-filled step behind that is
    // simply dropped.
    bool Line(int line, std::string_view text) {
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos || text[start] == '#') {
            return true;
        }
        text.remove_prefix(start);
        // The first space ends the keyword and is the only one removed: "send  A" with two spaces
        // sends " A", and blanks at the end of the line stay in the text. That is why "wait 5 "
        // fails as a number.
        const size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        const std::string_view rest =
            blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
        const KeywordRow* row = nullptr;
        for (const KeywordRow& candidate : kKeywords) {
            if (candidate.name == word) {
                row = &candidate;
            }
        }
        if (row == nullptr) {
            error = LineError(line, "unknown step \"" + std::string(word) +
                                        "\" (send, expect, match, status, wait, repeat, end)");
            return false;
        }
        if (!row->takesText && !rest.empty()) {
            error = LineError(line, std::string(word) + " takes nothing after it");
            return false;
        }
        // A send may be empty (sent only with ENBL_NULL=ON, as on the terminal screen).
        if (row->takesText && rest.empty() && row->keyword != Keyword::Send &&
            row->keyword != Keyword::Expect) {
            error = LineError(line, std::string(word) + " needs a value");
            return false;
        }
        switch (row->keyword) {
        case Keyword::Send: {
            ScriptStep step;
            step.kind = ScriptStep::Kind::Send;
            step.line = line;
            if (!Text(line, rest, step.command)) {
                return false;
            }
            blocks.back()->push_back(std::move(step));
            return true;
        }
        case Keyword::Expect:
        case Keyword::Match:
        case Keyword::Status:
            return Expect(line, row->keyword, rest);
        case Keyword::Wait: {
            ScriptStep step;
            step.kind = ScriptStep::Kind::Wait;
            step.line = line;
            if (!ParseNumberInRange(rest, 0, kMaxWaitMs, step.number)) {
                error = LineError(line, "wait needs milliseconds from 0 to 3600000");
                return false;
            }
            blocks.back()->push_back(std::move(step));
            return true;
        }
        case Keyword::Repeat: {
            ScriptStep step;
            step.kind = ScriptStep::Kind::Repeat;
            step.line = line;
            if (!ParseNumberInRange(rest, 1, kMaxRepeat, step.number)) {
                error = LineError(line, "repeat needs a count from 1 to 1000000");
                return false;
            }
            // Checked before the block is opened: with 16 open, the size is 16 and the next repeat
            // is refused. This also bounds the recursion of CountSends and PlanWalk.
            if (repeatLines.size() >= kMaxRepeatDepth) {
                error = LineError(line, "repeat blocks nest more than 16 deep");
                return false;
            }
            // The step goes into its list first, and only then is the address of its body taken.
            // The body of the local step would be gone at the end of this case.
            blocks.back()->push_back(std::move(step));
            blocks.push_back(&blocks.back()->back().body);
            repeatLines.push_back(line);
            return true;
        }
        case Keyword::End:
            if (repeatLines.empty()) {
                error = LineError(line, "end without repeat");
                return false;
            }
            blocks.pop_back();
            repeatLines.pop_back();
            return true;
        }
        return false;
    }
};

} // namespace

// Touches the expectation only after the pattern has compiled. The pattern is shared, so copies of
// a step use the one compiled object.
bool MakeRegexExpectation(const std::string& expression, Expectation& expectation,
                          std::string& error) {
    if (expression.size() > kMaxRegexLength) {
        error = "a regular expression has at most 4096 characters";
        return false;
    }
    auto pattern = std::make_shared<ReplyPattern>();
    std::string reason;
    if (!pattern->Compile(expression, reason)) {
        error = "bad regular expression \"" + expression + "\": " + reason;
        return false;
    }
    expectation.pattern = std::move(pattern);
    expectation.kind = Expectation::Kind::Regex;
    expectation.text = expression;
    return true;
}

// Only a status expectation can be met by an exchange that did not end ok; the reply then plays no
// part. An exact text must equal the whole reply, including blanks and line ends.
bool MeetsExpectation(const Expectation& expectation, int status, const std::string& reply) {
    switch (expectation.kind) {
    case Expectation::Kind::None:
        return status == StatusOk;
    case Expectation::Kind::Exact:
        return status == StatusOk && reply == expectation.text;
    case Expectation::Kind::Regex:
        // A search that hits the pattern's limits found no match.
        return status == StatusOk && expectation.pattern != nullptr &&
               expectation.pattern->Search(reply) == ReplyPattern::Result::Match;
    case Expectation::Kind::Status:
        return status == expectation.status;
    }
    return false;
}

std::string DescribeExpectation(const Expectation& expectation) {
    switch (expectation.kind) {
    case Expectation::Kind::None:
        return {};
    case Expectation::Kind::Exact:
        return expectation.text;
    case Expectation::Kind::Regex:
        return "/" + expectation.text + "/";
    case Expectation::Kind::Status:
        return "status " + expectation.text;
    }
    return {};
}

bool ParseSendScript(std::string_view text, bool escapes, std::vector<ScriptStep>& steps,
                     std::string& error) {
    steps.clear();
    error.clear();
    // Parsed aside, with the parser pointing into this list, and moved to the caller only when the
    // whole script is good.
    std::vector<ScriptStep> parsed;
    Parser parser{escapes, {}, {&parsed}, {}};
    int line = 0;
    while (!text.empty()) {
        ++line;
        // Without a further line feed the rest of the text is the last line. A line feed at the
        // very end starts no new line: "send A\n" is one line.
        const size_t lf = text.find('\n');
        std::string_view current = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        // Drops one carriage return, so a script with CRLF line ends does not send it as part of a
        // command.
        if (!current.empty() && current.back() == '\r') {
            current.remove_suffix(1);
        }
        if (!parser.Line(line, current)) {
            error = parser.error;
            return false;
        }
    }
    if (!parser.repeatLines.empty()) {
        error = LineError(parser.repeatLines.back(), "repeat without end");
        return false;
    }
    steps = std::move(parsed);
    return true;
}

namespace {

constexpr std::size_t kMaxScriptBytes = 16u << 20;

// NotAStream is no failure: it tells LoadSendScript to go on with ReadFileBytes.
enum class StreamRead { Ok, Failed, TooLarge, NotAStream };

// A pipe or a character device, read to its end with blocking reads; a regular file (or
// anything else) is left to the file reader.
StreamRead ReadStream(const std::string& path, std::string& bytes) {
    // O_NOCTTY keeps a terminal given as the path from becoming the controlling terminal. Opening
    // a named pipe waits here until a writer opens it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return StreamRead::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
        ::close(fd);
        return StreamRead::NotAStream;
    }
    StreamRead result = StreamRead::Ok;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            result = got == 0 ? StreamRead::Ok : StreamRead::Failed;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Checked after each piece, so a device that never ends stops the loop, with at most one
        // buffer held beyond the limit. Exactly the limit still passes.
        if (bytes.size() > kMaxScriptBytes) {
            result = StreamRead::TooLarge;
            break;
        }
    }
    ::close(fd);
    return result;
}

// Counts that no script reaches (16 nested repeats of a million and a billion rounds would):
// the sums stop there instead of wrapping.
constexpr uint64_t kCountCeiling = uint64_t{1} << 62;

// Compares by division because the product itself could wrap. With a = 2^61 and b = 4, the ceiling
// divided by b is 2^60, a is larger, and the result is the ceiling.
uint64_t Times(uint64_t a, uint64_t b) {
    return b != 0 && a > kCountCeiling / b ? kCountCeiling : a * b;
}

// Both arguments are at most the ceiling of 2^62, so the sum is at most 2^63 and cannot wrap
// before it is cut.
uint64_t Plus(uint64_t a, uint64_t b) {
    return std::min(kCountCeiling, a + b);
}

// Counts one run of the steps; a wait adds nothing. A repeat of 3 around one send and a repeat of
// 2 with one send gives (1 + 2) * 3 = 9.
uint64_t CountSends(const std::vector<ScriptStep>& steps,
                    const std::function<bool(const std::string&)>& sent) {
    uint64_t count = 0;
    for (const ScriptStep& step : steps) {
        if (step.kind == ScriptStep::Kind::Send && sent(step.command)) {
            count = Plus(count, 1);
        } else if (step.kind == ScriptStep::Kind::Repeat) {
            count =
                Plus(count, Times(CountSends(step.body, sent), static_cast<uint64_t>(step.number)));
        }
    }
    return count;
}

// One walk through the tree in sending order. skip is shared by all levels and counts down to 0
// before anything is added to out. The references make it valid only as long as the arguments of
// PlanSends.
struct PlanWalk {
    const std::function<bool(const std::string&)>& sent;
    uint64_t skip;
    size_t limit;
    std::vector<PlannedSend>& out;

    bool Full() const { return out.size() >= limit; }

    void Rounds(const std::vector<ScriptStep>& steps, uint64_t rounds) {
        const uint64_t each = CountSends(steps, sent);
        // Guards the division below, and saves looping through up to a million rounds that send
        // nothing.
        if (each == 0) {
            return;
        }
        // Whole rounds before the first one wanted are passed over by count.
        const uint64_t passed = std::min(rounds, skip / each);
        // With 3 sends a round, 5 rounds and skip 7, two rounds are passed and skip becomes 1, so
        // the third round leaves out its first send. With skip 20 all five are passed, and the 5
        // left over apply to the steps that follow.
        skip -= passed * each;
        for (uint64_t round = passed; round < rounds && !Full(); ++round) {
            Steps(steps);
        }
    }

    void Steps(const std::vector<ScriptStep>& steps) {
        for (const ScriptStep& step : steps) {
            if (Full()) {
                return;
            }
            if (step.kind == ScriptStep::Kind::Send && sent(step.command)) {
                if (skip > 0) {
                    --skip;
                } else {
                    out.push_back({step.line, step.command});
                }
            } else if (step.kind == ScriptStep::Kind::Repeat) {
                Rounds(step.body, static_cast<uint64_t>(step.number));
            }
        }
    }
};

} // namespace

// The returned total does not depend on skip or limit. A limit of 0 asks for the count alone, and
// negative rounds count as 0.
uint64_t PlanSends(const std::vector<ScriptStep>& steps, long long rounds,
                   const std::function<bool(const std::string&)>& sent, uint64_t skip, size_t limit,
                   std::vector<PlannedSend>& out) {
    out.clear();
    const auto count = static_cast<uint64_t>(std::max(0LL, rounds));
    if (limit > 0) {
        PlanWalk walk{sent, skip, limit, out};
        walk.Rounds(steps, count);
    }
    return Times(CountSends(steps, sent), count);
}

bool LoadSendScript(const std::string& path, bool escapes, std::vector<ScriptStep>& steps,
                    std::string& error) {
    steps.clear();
    std::string bytes;
    StreamRead read = ReadStream(path, bytes);
    if (read == StreamRead::NotAStream) {
        switch (ReadFileBytes(path, bytes, kMaxScriptBytes)) {
        case FileReadStatus::Ok:
            read = StreamRead::Ok;
            break;
        case FileReadStatus::TooLarge:
            read = StreamRead::TooLarge;
            break;
        case FileReadStatus::NoFile:
            read = StreamRead::Failed;
            break;
        }
    }
    if (read == StreamRead::TooLarge) {
        error = path + ": a script has at most 16 MiB";
        return false;
    }
    if (read != StreamRead::Ok) {
        error = "cannot read the script " + path;
        return false;
    }
    // The steps own copies of their texts, so the converted text need only last through this call.
    if (!ParseSendScript(Utf8ToLatin1(bytes), escapes, steps, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// The whole text must be the number: from_chars takes no leading blank or plus sign, an empty text
// or an overflow is a fault, and anything left behind the digits fails the comparison with end.
bool ParseNumberInRange(std::string_view text, long long low, long long high, long long& value) {
    const char* end = text.data() + text.size();
    long long parsed = 0;
    const auto [rest, fault] = std::from_chars(text.data(), end, parsed);
    if (fault != std::errc() || rest != end || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool DecodeEscapes(std::string_view text, std::string& decoded, std::string& error) {
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            decoded.push_back(text[i]);
            continue;
        }
        if (i + 1 >= text.size()) {
            error = "a backslash at the end (write \\\\ for one)";
            return false;
        }
        const char kind = text[++i];
        switch (kind) {
        case 'r':
            decoded.push_back('\r');
            break;
        case 'n':
            decoded.push_back('\n');
            break;
        case 't':
            decoded.push_back('\t');
            break;
        case '\\':
            decoded.push_back('\\');
            break;
        case 'x': {
            std::string byte;
            // i stands on the x, so i + 1 is at most the size and substr cannot throw; at the end
            // of the text it yields fewer than two characters.
            if (!HexToBytes(text.substr(i + 1, 2), byte) || byte.size() != 1) {
                error = "\\x needs two hex digits";
                return false;
            }
            decoded += byte;
            // Steps over the two digits, and the loop's own increment moves past the second: in
            // \x41B, i goes from 1 to 3, then 4, and the result is "AB".
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + kind + " (\\xNN, \\r, \\n, \\t, \\\\)";
            return false;
        }
    }
    return true;
}
