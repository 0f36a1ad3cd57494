// What vexal-send reports of a run beyond the replies: TAP lines on standard output for a
// script, a JUnit XML file (--junit), and the round-trip statistics (--stats).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One exchange as the reports see it.
struct ExchangeResult {
    int number = 0;           // 1, 2, ... in the order sent
    int line = 0;             // the script line of its send; 0 for a command of the command line
    std::string command;      // rendered: control bytes by name
    std::string reply;        // rendered, lines joined by LF
    std::string expected;     // DescribeExpectation; empty when nothing but status ok was expected
    int status = 0;           // the exchange's ResponseStatus
    bool passed = true;       // met its expectation
    int64_t roundTripUs = -1; // -1 without a reply byte
    double seconds = 0;       // the exchange from its start to its end
};

// The TAP line of one result ("ok 1 - line 3: ID?"), with "# " lines that show what was
// expected and what came when it failed.
std::string TapResultLines(const ExchangeResult& result);
// The plan, printed after the results: "1..N".
std::string TapPlanLine(int count);

// The JUnit XML document: one testsuite "vexal-send" (named after the script when there is
// one) with one testcase per exchange, its command, reply and time; a failure element names
// what was expected and what came.
std::string JunitDocument(const std::vector<ExchangeResult>& results, const std::string& suite,
                          const std::string& timestamp);
// One port's testsuite in a run of several ports: named after the port, its exchanges, or the
// reason it could not be opened (then one testcase "open" holding an error element).
struct JunitSuite {
    std::string name;
    std::vector<ExchangeResult> results;
    std::string timestamp;
    std::string openError; // empty: the port was opened
};
// The JUnit XML document of several testsuites, in the order given; the testsuites element
// counts them all.
std::string JunitSuitesDocument(const std::vector<JunitSuite>& suites);
// Text made safe for XML 1.0: & < > " escaped, other bytes below 0x20 but TAB and LF as "?",
// Latin-1 turned into UTF-8.
std::string XmlText(const std::string& latin1);

// The statistics of a run.
struct RunStatistics {
    int count = 0;
    int ok = 0;
    int timeouts = 0;
    int errors = 0; // no data, overflow, communication errors, aborted
    int expectationsFailed = 0;
    std::vector<int64_t> roundTripsUs; // of the exchanges with a reply byte, in any order
};

void AddToStatistics(RunStatistics& statistics, const ExchangeResult& result);
// Adds the counts and round trips of part (one port's) to all.
void MergeStatistics(RunStatistics& all, const RunStatistics& part);
// The nearest-rank percentile of sorted values (p from 0 to 100): the smallest value with at
// least p % of the values at or below it. values must not be empty.
int64_t Percentile(const std::vector<int64_t>& sorted, double p);
// The text for standard error: the counts, min / median / p95 / p99 / max round trip in
// milliseconds, and a histogram of ten bars between min and max.
std::string StatisticsText(const RunStatistics& statistics);
