#include "send/SendReport.h"

#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kHistogramBins = 10;
constexpr int kBarWidth = 40;

std::string Milliseconds(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us) / 1000.0);
    return text;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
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
    AppendTapDiagnostic(out, "expected", result.expected.empty() ? "status ok" : result.expected);
    AppendTapDiagnostic(out, "status", std::string(ExchangeStatusName(result.status)));
    AppendTapDiagnostic(out, "reply", result.reply);
    return out;
}

std::string TapPlanLine(int count) {
    return "1.." + std::to_string(count) + "\n";
}

std::string XmlText(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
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
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        } else if (byte < 0x20 && c != '\t' && c != '\n') {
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

SuiteCounts CountsOf(const JunitSuite& suite) {
    SuiteCounts counts;
    counts.tests = static_cast<int>(suite.results.size());
    for (const ExchangeResult& result : suite.results) {
        counts.failures += result.passed ? 0 : 1;
        counts.seconds += result.seconds;
    }
    if (!suite.openError.empty()) {
        ++counts.tests;
        ++counts.errors;
    }
    return counts;
}

std::string CountAttributes(const SuiteCounts& counts) {
    return " tests=\"" + std::to_string(counts.tests) + "\" failures=\"" +
           std::to_string(counts.failures) + "\" errors=\"" + std::to_string(counts.errors) +
           "\" time=\"" + Seconds(counts.seconds) + "\"";
}

void AppendSuite(std::string& xml, const JunitSuite& suite, const SuiteCounts& counts) {
    xml += "  <testsuite name=\"" + XmlText(suite.name) + "\"" + CountAttributes(counts) +
           " timestamp=\"" + XmlText(suite.timestamp) + "\">\n";
    if (!suite.openError.empty()) {
        xml += "    <testcase classname=\"" + XmlText(suite.name) + "\" name=\"open\" time=\"" +
               Seconds(0) + "\">\n      <error message=\"" + XmlText(suite.openError) +
               "\" type=\"port\">" + XmlText(suite.openError) + "</error>\n    </testcase>\n";
    }
    for (const ExchangeResult& result : suite.results) {
        xml += "    <testcase classname=\"" + XmlText(suite.name) + "\" name=\"" +
               XmlText(std::to_string(result.number) + " " + Name(result)) + "\" time=\"" +
               Seconds(result.seconds) + "\">\n";
        if (!result.passed) {
            const std::string expected = result.expected.empty() ? "status ok" : result.expected;
            xml += "      <failure message=\"expected " + XmlText(expected) + ", got status " +
                   std::string(ExchangeStatusName(result.status)) + "\" type=\"expectation\">" +
                   XmlText("expected: " + expected +
                           "\nstatus: " + std::string(ExchangeStatusName(result.status)) +
                           "\nreply: " + result.reply) +
                   "</failure>\n";
        }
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
    return JunitSuitesDocument({JunitSuite{suite, results, timestamp, {}}});
}

void AddToStatistics(RunStatistics& statistics, const ExchangeResult& result) {
    ++statistics.count;
    if (result.status == StatusOk) {
        ++statistics.ok;
    } else if (result.status == StatusTimeout) {
        ++statistics.timeouts;
    } else {
        ++statistics.errors;
    }
    if (!result.passed && result.status == StatusOk) {
        ++statistics.expectationsFailed;
    }
    if (result.roundTripUs >= 0) {
        statistics.roundTripsUs.push_back(result.roundTripUs);
    }
}

void MergeStatistics(RunStatistics& all, const RunStatistics& part) {
    all.count += part.count;
    all.ok += part.ok;
    all.timeouts += part.timeouts;
    all.errors += part.errors;
    all.expectationsFailed += part.expectationsFailed;
    all.roundTripsUs.insert(all.roundTripsUs.end(), part.roundTripsUs.begin(),
                            part.roundTripsUs.end());
}

int64_t Percentile(const std::vector<int64_t>& sorted, double p) {
    const auto n = static_cast<double>(sorted.size());
    const double rank = std::ceil(p / 100.0 * n);
    const auto index = static_cast<size_t>(std::clamp(rank, 1.0, n)) - 1;
    return sorted[index];
}

std::string StatisticsText(const RunStatistics& statistics) {
    std::string text = "exchanges: " + std::to_string(statistics.count) +
                       ", ok: " + std::to_string(statistics.ok) +
                       ", time-outs: " + std::to_string(statistics.timeouts) +
                       ", errors: " + std::to_string(statistics.errors);
    if (statistics.expectationsFailed > 0) {
        text += ", replies not as expected: " + std::to_string(statistics.expectationsFailed);
    }
    text += "\n";
    std::vector<int64_t> sorted = statistics.roundTripsUs;
    if (sorted.empty()) {
        return text + "round trip: no replies\n";
    }
    std::sort(sorted.begin(), sorted.end());
    text += "round trip (ms, " + std::to_string(sorted.size()) + " replies): min " +
            Milliseconds(sorted.front()) + "  median " + Milliseconds(Percentile(sorted, 50)) +
            "  p95 " + Milliseconds(Percentile(sorted, 95)) + "  p99 " +
            Milliseconds(Percentile(sorted, 99)) + "  max " + Milliseconds(sorted.back()) + "\n";
    const int64_t low = sorted.front();
    const int64_t span = sorted.back() - low;
    const int bins = span == 0 ? 1 : kHistogramBins;
    std::array<size_t, kHistogramBins> counts{};
    for (const int64_t us : sorted) {
        const int64_t bin = span == 0 ? 0 : (us - low) * bins / (span + 1);
        ++counts[static_cast<size_t>(bin)];
    }
    const size_t most = *std::max_element(counts.begin(), counts.end());
    for (int bin = 0; bin < bins; ++bin) {
        const int64_t from = low + span * bin / bins;
        const int64_t to = low + span * (bin + 1) / bins;
        const size_t count = counts[static_cast<size_t>(bin)];
        const size_t bar = (count * kBarWidth + most - 1) / most;
        char row[96];
        std::snprintf(row, sizeof row, "  %9s - %9s ms | ", Milliseconds(from).c_str(),
                      Milliseconds(to).c_str());
        text += row + std::string(bar, '#') + " " + std::to_string(count) + "\n";
    }
    return text;
}
