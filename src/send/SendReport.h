// What vexal-send reports of a run beyond the replies: TAP lines on standard output for a
// script, a JUnit XML file (--junit), and the round-trip statistics (--stats).
#pragma once

#include "terminal/RoundTripStatistics.h"

#include <cstdint>
#include <string>
#include <vector>

// One exchange as the reports see it.
struct ExchangeResult {
    int64_t number = 0;       // 1, 2, ... in the order sent
    int line = 0;             // the script line of its send; 0 for a command of the command line
    std::string command;      // rendered: control bytes by name
    std::string reply;        // rendered, lines joined by LF
    std::string expected;     // DescribeExpectation; empty when nothing but status ok was expected
    int status = 0;           // the exchange's ResponseStatus
    bool passed = true;       // met its expectation
    int64_t roundTripUs = -1; // -1 without a reply byte
    double seconds = 0;       // the exchange from its start to its end
    // Completed: the exchange ended with a status. Cut: it was begun but did not end (the
    // running Vexal went, a signal came) or could not begin (the port cannot be had). NotRun:
    // the run ended before it.
    enum class Outcome { Completed, Cut, NotRun };
    Outcome outcome = Outcome::Completed;
    std::string reason; // Cut, NotRun: why
};

// The TAP line of one result ("ok 1 - line 3: ID?"), with "# " lines that show what was
// expected and what came when it failed, or why it did not complete.
std::string TapResultLines(const ExchangeResult& result);
// The plan, printed after the results: "1..N".
std::string TapPlanLine(uint64_t count);
// The end of a run cut short: the plan of the whole run, then "Bail out! reason", so a TAP
// consumer reports the run as failed, whatever passed before.
std::string TapBailOutLines(uint64_t planned, const std::string& reason);

// The JUnit XML document: one testsuite "vexal-send" (named after the script when there is
// one) with one testcase per exchange, its command, reply and time; a failure element names
// what was expected and what came (the reply, cut to 200 characters, in its message); an
// error element one that did not complete or was not run, with the reason. Times in seconds
// with three decimals.
std::string JunitDocument(const std::vector<ExchangeResult>& results, const std::string& suite,
                          const std::string& timestamp);
// One port's testsuite in a run of several ports, named after the port.
struct JunitSuite {
    std::string name;
    std::vector<ExchangeResult> results;
    std::string timestamp;
};
// The JUnit XML document of several testsuites, in the order given; the testsuites element
// counts them all.
std::string JunitSuitesDocument(const std::vector<JunitSuite>& suites);
// Empty when the JUnit file can be written at the end of the run (its folder exists and takes
// new files, the path is no folder); otherwise the message that refuses --junit at start.
std::string JunitPathRefusal(const std::string& path);
// Text made safe for XML 1.0: & < > " escaped, other bytes below 0x20 but TAB and LF as "?",
// Latin-1 turned into UTF-8.
std::string XmlText(const std::string& latin1);

// The statistics of a run (--stats): counts and a round-trip histogram of fixed size.
using RunStatistics = ExchangeStatistics;

void AddToStatistics(RunStatistics& statistics, const ExchangeResult& result);
