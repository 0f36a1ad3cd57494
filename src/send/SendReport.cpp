/*
 * Turns exchange results into the text of two reports, TAP lines and a JUnit XML document, and
 * returns that text for the caller to write. TAP is built one result at a time, with the plan line
 * apart from the results. JUnit needs all results at once: a single suite is wrapped into a list,
 * each suite is counted, and only then are the elements written, because the totals stand in the
 * opening tags. Nothing is kept between calls. The last function inspects the file system to tell
 * whether a JUnit path can be used.
 */
#include "send/SendReport.h"

#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Milliseconds: the Surefire schema CI servers check refuses more than three decimals.
std::string Seconds(double seconds) {
    // snprintf never writes past the buffer and always ends the text, so an extreme value would be
    // cut short, not overflow. 0.0004 gives "0.000" and 1.2346 gives "1.235".
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// The longest piece of a reply a failure message carries; the whole reply is in the element.
constexpr size_t kMessageReplyChars = 200;

// "expected y, got \"x\"", "expected status ok, got status timeout": what was expected and
// what came, the reply on one line and cut short.
std::string FailureMessage(const ExchangeResult& result, const std::string& expected) {
    std::string message = "expected " + expected + ", got ";
    if (result.status != StatusOk) {
        message += "status " + std::string(ExchangeStatusName(result.status));
        // A bad status without a reply ends the message here; with StatusOk an empty reply still
        // shows, as got "".
        if (result.reply.empty()) {
            return message;
        }
        message += ", ";
    }
    // Cut while the reply is still one byte per character, before XmlText widens it, so no UTF-8
    // sequence can be split. A reply of exactly 200 characters is shown whole, one of 201 gets the
    // dots.
    std::string reply = result.reply.substr(0, kMessageReplyChars);
    for (char& c : reply) {
        c = c == '\n' ? ' ' : c;
    }
    return message + "\"" + reply + (result.reply.size() > kMessageReplyChars ? "...\"" : "\"");
}

std::string Name(const ExchangeResult& result) {
    std::string name = result.line > 0 ? "line " + std::to_string(result.line) + ": " : "";
    return name + result.command;
}

// A TAP description ends at the line's end and a "#" starts its directive: both are kept out.
std::string TapText(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '#') {
            c = c == '#' ? '_' : ' ';
        }
    }
    return text;
}

void AppendTapDiagnostic(std::string& out, const std::string& label, const std::string& text) {
    out += "# " + label + ":";
    size_t start = 0;
    // A reply of several lines shows one diagnostic line each.
    for (;;) {
        const size_t lf = text.find('\n', start);
        // For the last piece lf is npos, and substr limits the huge length to the rest of the
        // text. "a\nb" under the label reply gives "# reply: a" and "#   b"; a text ending in a
        // line feed gives one more, empty diagnostic line.
        out += (start == 0 ? " " : "#   ") + text.substr(start, lf - start) + "\n";
        if (lf == std::string::npos) {
            return;
        }
        start = lf + 1;
    }
}

} // namespace

std::string TapResultLines(const ExchangeResult& result) {
    std::string out = result.passed ? "ok " : "not ok ";
    out += std::to_string(result.number) + " - " + TapText(Name(result)) + "\n";
    if (result.passed) {
        return out;
    }
    // An exchange that did not complete has a reason to show in place of an expectation, status
    // and reply.
    if (result.outcome != ExchangeResult::Outcome::Completed) {
        AppendTapDiagnostic(out, "not completed", result.reason);
        return out;
    }
    AppendTapDiagnostic(out, "expected", result.expected.empty() ? "status ok" : result.expected);
    AppendTapDiagnostic(out, "status", std::string(ExchangeStatusName(result.status)));
    AppendTapDiagnostic(out, "reply", result.reply);
    return out;
}

std::string TapPlanLine(uint64_t count) {
    return "1.." + std::to_string(count) + "\n";
}

std::string TapBailOutLines(uint64_t planned, const std::string& reason) {
    std::string oneLine = reason;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    // The reason must stay on one line: text after a line feed would no longer belong to the
    // bail-out and could be read as TAP of its own.
    return TapPlanLine(planned) + "Bail out! " + oneLine + "\n";
}

// Escapes for element text and quoted attributes alike. Apply it exactly once to each text, since
// a second pass would turn "&amp;" into "&amp;amp;".
std::string XmlText(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        // char may be signed, which would make bytes from 0x80 up negative and send them into the
        // wrong branch below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        default:
            break;
        }
        if (byte >= 0x80) {
            // Latin-1 codes equal the Unicode code points, so two UTF-8 bytes are enough: 0xE9
            // becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        } else if (byte < 0x20 && c != '\t' && c != '\n') {
            // XML 1.0 does not allow most control characters, even escaped, and one of them would
            // make the whole document unreadable. A CR is replaced too.
            out.push_back('?');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

struct SuiteCounts {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    double seconds = 0;
};

// Errors are exchanges that did not complete, failures those that completed without passing; a
// result counts as one or the other, never both. The time of every result is added, whatever its
// outcome.
SuiteCounts CountsOf(const JunitSuite& suite) {
    SuiteCounts counts;
    counts.tests = static_cast<int>(suite.results.size());
    for (const ExchangeResult& result : suite.results) {
        if (result.outcome != ExchangeResult::Outcome::Completed) {
            ++counts.errors;
        } else if (!result.passed) {
            ++counts.failures;
        }
        counts.seconds += result.seconds;
    }
    return counts;
}

std::string CountAttributes(const SuiteCounts& counts) {
    return " tests=\"" + std::to_string(counts.tests) + "\" failures=\"" +
           std::to_string(counts.failures) + "\" errors=\"" + std::to_string(counts.errors) +
           "\" time=\"" + Seconds(counts.seconds) + "\"";
}

// counts must come from CountsOf on this same suite, or the attributes disagree with the elements
// written below.
void AppendSuite(std::string& xml, const JunitSuite& suite, const SuiteCounts& counts) {
    xml += "  <testsuite name=\"" + XmlText(suite.name) + "\"" + CountAttributes(counts) +
           " timestamp=\"" + XmlText(suite.timestamp) + "\">\n";
    for (const ExchangeResult& result : suite.results) {
        xml += "    <testcase classname=\"" + XmlText(suite.name) + "\" name=\"" +
               XmlText(std::to_string(result.number) + " " + Name(result)) + "\" time=\"" +
               Seconds(result.seconds) + "\">\n";
        if (result.outcome != ExchangeResult::Outcome::Completed) {
            const bool cut = result.outcome == ExchangeResult::Outcome::Cut;
            // This branch closes the test case itself and skips the reply, so it must leave the
            // loop body before the elements below.
            xml += std::string("      <error message=\"") +
                   (cut ? "not completed: " : "not run: ") + XmlText(result.reason) + "\" type=\"" +
                   (cut ? "not-completed" : "not-run") + "\"/>\n    </testcase>\n";
            continue;
        }
        if (!result.passed) {
            const std::string expected = result.expected.empty() ? "status ok" : result.expected;
            xml += "      <failure message=\"" + XmlText(FailureMessage(result, expected)) +
                   "\" type=\"expectation\">" +
                   XmlText("expected: " + expected +
                           "\nstatus: " + std::string(ExchangeStatusName(result.status)) +
                           "\nreply: " + result.reply) +
                   "</failure>\n";
        }
        // Written for passed exchanges as well, so the report holds the full reply of each
        // completed one.
        xml += "      <system-out>" + XmlText(result.reply) + "</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n";
}

} // namespace

std::string JunitSuitesDocument(const std::vector<JunitSuite>& suites) {
    SuiteCounts all;
    std::vector<SuiteCounts> counts;
    for (const JunitSuite& suite : suites) {
        // counts stays index for index with suites, which the second loop relies on.
        counts.push_back(CountsOf(suite));
        all.tests += counts.back().tests;
        all.failures += counts.back().failures;
        all.errors += counts.back().errors;
        all.seconds += counts.back().seconds;
    }
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + CountAttributes(all) + ">\n";
    for (size_t i = 0; i < suites.size(); ++i) {
        AppendSuite(xml, suites[i], counts[i]);
    }
    xml += "</testsuites>\n";
    return xml;
}

std::string JunitDocument(const std::vector<ExchangeResult>& results, const std::string& suite,
                          const std::string& timestamp) {
    return JunitSuitesDocument({JunitSuite{suite, results, timestamp}});
}

void AddToStatistics(RunStatistics& statistics, const ExchangeResult& result) {
    statistics.Add(result.status, result.passed, result.roundTripUs);
}

std::string JunitPathRefusal(const std::string& path) {
    const std::filesystem::path file(path);
    std::string folder = file.parent_path().string();
    // A bare file name such as "out.xml" has no parent path and means the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "the JUnit file " + path + " cannot be written: the folder " + folder +
               " does not exist";
    }
    // Creating an entry in a folder takes both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return "the JUnit file " + path + " cannot be written: the folder " + folder +
               " is not writable";
    }
    // A path that does not exist yet is fine, so a failing stat is no refusal here. The empty
    // string returned at the end means no objection; the later write can still fail.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return "the JUnit file " + path + " cannot be written: it is a folder";
    }
    return {};
}
