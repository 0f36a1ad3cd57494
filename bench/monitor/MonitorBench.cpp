// vexal-monitor's figures, measured on the monitor's own code (run by hand, never in CTest):
//   monitor_bench generate FILE COUNT [LINE_BYTES]   a log of COUNT MEAS? exchanges, 10 a second
//   monitor_bench window FILE                        the window reading FILE: first rows, whole
//                                                    file, resident memory, redraw and scroll cost
//   monitor_bench poll COMn PERIOD_MS COUNT          the poll's period on a port of its own
//   monitor_bench poll-vexal COMn PERIOD_MS COUNT    the same through the running Vexal
// Times of the main thread are its CPU time (CLOCK_THREAD_CPUTIME_ID), of a wait the wall clock.
#include "exchange/RuntimeFolders.h"
#include "monitor/MonitorWindow.h"
#include "monitor/PlotWidget.h"
#include "monitor/core/Poller.h"
#include "send/SendSettings.h"
#include "terminal/ExchangeLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each run of the program carries out one mode picked in main: it writes a synthetic log, replays
// a log through the real window, fills a bare store, or times a live poll. The log from Generate
// feeds the window and store modes, whose value expressions have to keep matching the reply text
// it writes. Window and Poll collect single costs or periods in vectors and reduce them with
// Median and Max only when printing. Drawing costs are differences of two ThreadCpuMs readings on
// the thread that paints, so time spent asleep or preempted does not count.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Matches the field as a prefix at the start of a line, so the caller passes the colon too: for
// "VmRSS:   20480 kB" strtol skips the blanks, stops at the unit and gives 20480. The result is -1
// when no line matches.
long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

// Takes a copy because sorting must not reorder the caller's samples. With an even count it gives
// the upper of the two middle values: of 20 samples, the 11th smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The empty check comes first because max_element would return end(), which must not be
// dereferenced.
double Max(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A lineBytes of 0, as main passes without the argument, leaves the replies at their natural
// length.
int Generate(const std::string& path, long long count, std::size_t lineBytes) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::perror(path.c_str());
        return 1;
    }
    // Records lie 100 ms apart from a day ago, so 864,000 of them reach the present and a larger
    // count runs into the future.
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(24);
    double t = 23.41;
    double v = 3.297;
    double i = 0.128;
    // The seed is fixed, so each run draws the same values. It must not be zero: the shifts and
    // XORs below would then give zero forever.
    unsigned long long state = 88172645463325252ULL;
    // Gives a step from -1.0 to 1.0 in thousandths: a remainder of 1500 becomes 0.5.
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state % 2001) / 1000.0 - 1.0;
    };
    for (long long n = 0; n < count; ++n) {
        // Each value takes a random step plus a small pull back to its centre, which keeps a long
        // log from drifting away. At t = 24.4 the pull is (23.4 - 24.4) * 0.002 = -0.002.
        t += next() * 0.02 + (23.4 - t) * 0.002;
        v += next() * 0.0008 + (3.3 - v) * 0.01;
        i += next() * 0.0015 + (0.125 - i) * 0.02;
        char reply[96];
        std::snprintf(reply, sizeof reply, "T=%.2f V=%.3f I=%.3f", t, v, i);
        ExchangeRecord record;
        record.written = start + std::chrono::milliseconds(n * 100);
        record.port = "COM20";
        record.path = "/tmp/ttyV0";
        record.command = "MEAS?";
        record.reply = reply;
        // Longer lines for the file-size runs: a longer reply, as a verbose device gives.
        const std::size_t base = 240;
        // The test also guards the subtraction, which is unsigned and would wrap for smaller
        // sizes. A lineBytes of 1240 adds a blank and 250 letters.
        if (lineBytes > base) {
            record.reply.push_back(' ');
            record.reply.append((lineBytes - base) / 4, 'x');
        }
        // Copied after the padding, so that both fields hold the same reply.
        record.replyBytes = record.reply + "\r";
        record.status = 0;
        // Spreads the round trip over 180 to 260 us; a draw of 0.5 gives 240.
        record.roundTripUs = 180 + static_cast<long long>(next() * 40 + 40);
        record.replyEnd = 1;
        const std::string line = FormatExchangeLine(record);
        std::fwrite(line.data(), 1, line.size(), out);
    }
    // Buffered data may reach the disk only here, so a failed close makes the run fail.
    return std::fclose(out) == 0 ? 0 : 1;
}

// Needs a live QApplication and drives the event loop by hand instead of calling exec(). The file
// has to yield at least one row, since the first wait ends on nothing else.
int Window(const std::string& path) {
    MonitorOptions options;
    options.file = path;
    options.values = R"(T=(?<temp>[-\d.]+) V=(?<volt>[-\d.]+) I=(?<amp>[-\d.]+))";
    options.valuesGiven = true;
    QElapsedTimer wall;
    // Started before the window is built, so construction is part of both wall times.
    wall.start();
    MonitorWindow window(options, "");
    window.resize(1280, 860);
    window.show();
    // The first rows: the first turn of the loop after the first chunk.
    while (window.store().size() == 0) {
        QApplication::processEvents();
    }
    // repaint() draws before it returns, while update() would only queue the work and leave it out
    // of the time.
    window.repaint();
    const double firstMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    while (window.readingLog()) {
        QApplication::processEvents();
    }
    // One more turn handles what the last read left queued before the final drawing.
    QApplication::processEvents();
    window.repaint();
    const double allMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    std::printf(
        "rows: %zu\nfirst rows on screen: %.1f ms\nwhole file, statistics and plot: %.1f ms\n",
        window.store().size(), firstMs, allMs);
    // Read before the redraw and scroll rounds, so their allocations stay out of the figures.
    std::printf("resident memory: %.1f MiB (peak %.1f MiB)\n", StatusKib("VmRSS:") / 1024.0,
                StatusKib("VmHWM:") / 1024.0);

    PlotWidget& plot = window.plot();
    const auto& series = window.store().series();
    const double first = series[1].Seconds(0);
    const double last = series[1].Seconds(series[1].size() - 1);
    const struct {
        // The extra second starts the widest view one second before the first point and keeps its
        // span above zero even for a single point.
        const char* name;
        double span;
    } zooms[] = {{"whole file", last - first + 1}, {"1 hour", 3600}, {"1 minute", 60}};
    for (const auto& zoom : zooms) {
        // Set outside the timed part; each view ends at the newest point.
        plot.SetView(last - zoom.span, last);
        std::vector<double> costs;
        for (int round = 0; round < 20; ++round) {
            const double before = ThreadCpuMs();
            plot.repaint();
            costs.push_back(ThreadCpuMs() - before);
        }
        std::printf("plot redraw, %s: median %.2f ms, max %.2f ms (main-thread CPU)\n", zoom.name,
                    Median(costs), Max(costs));
    }
    QTableView& table = window.table();
    QScrollBar* bar = table.verticalScrollBar();
    std::vector<double> steps;
    for (int round = 0; round < 50; ++round) {
        // Divides first, so a maximum of 1049 gives jumps of 20 and a last start at 980. Below 50
        // rows of travel, every round starts at 0.
        const int at = bar->maximum() / 50 * round;
        bar->setValue(at);
        // Draws the long jump now, so that the timed part holds just the one-row step.
        QApplication::processEvents();
        const double before = ThreadCpuMs();
        bar->setValue(at + 1);
        table.viewport()->repaint();
        steps.push_back(ThreadCpuMs() - before);
    }
    std::printf(
        "table scroll step: median %.3f ms, max %.3f ms (main-thread CPU with its repaint)\n",
        Median(steps), Max(steps));
    return 0;
}

// The poll's period: on a port of the monitor's own (com given), or through the running Vexal.
int Poll(const std::string& com, bool throughVexal, int periodMs, long long count) {
    std::string note;
    const SettingsRecord settings = LoadSettingsReadOnly(WorkingCopyPath(), note);
    // Declared before the poller and so destroyed after it: the poller is handed a reference to
    // this port.
    OwnPort port;
    Poller poller;
    poller.KeepStartTimes(true);
    PollPlan plan;
    plan.command = "MEAS?";
    plan.periodMs = periodMs;
    plan.count = count;
    std::string error;
    if (throughVexal) {
        // An empty COMn argument selects the port from the saved settings.
        if (!poller.StartShared(plan, LockFolderPath(), com.empty() ? settings.COM_PORT : com,
                                error)) {
            std::fprintf(stderr, "monitor_bench: %s\n", error.c_str());
            return 1;
        }
    } else {
        std::string message;
        bool inUse = false;
        if (!port.Open(settings, com, PortTablePath(), message, inUse)) {
            std::fprintf(stderr, "monitor_bench: %s\n", message.c_str());
            return 1;
        }
        if (!poller.StartOwn(plan, port, error)) {
            std::fprintf(stderr, "monitor_bench: %s\n", error.c_str());
            return 1;
        }
    }
    for (bool ended = false; !ended;) {
        // This pause only delays noticing the end; the periods come from the poller's own start
        // times.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const PollOutcome& outcome : poller.Take()) {
            // The normal end is recognised by its exact text, so a changed wording in the poller
            // would be printed here as an error. Either way the figures are still printed.
            if (outcome.ended && outcome.message != "the poll is over") {
                std::fprintf(stderr, "monitor_bench: %s\n", outcome.message.c_str());
            }
            ended = ended || outcome.ended;
        }
    }
    const std::vector<std::int64_t> starts = poller.TakeStartTimes();
    std::vector<double> periods;
    std::vector<double> deviations;
    // Starts at 1 because n start times give n - 1 periods; with fewer than two, the figures print
    // as 0.
    for (std::size_t k = 1; k < starts.size(); ++k) {
        const double ms = static_cast<double>(starts[k] - starts[k - 1]) / 1e6;
        periods.push_back(ms);
        // Compares each period with the plan by size alone: at 100 ms, both 99.6 and 100.4 count
        // as 0.4.
        deviations.push_back(std::fabs(ms - periodMs));
    }
    std::printf("poll of MEAS? every %d ms %s, %zu exchanges: period median %.3f ms, off the %d ms "
                "schedule by median %.3f ms, at most %.3f ms\n",
                periodMs, throughVexal ? "through the running Vexal" : "on its own port",
                starts.size(), Median(periods), periodMs, Median(deviations), Max(deviations));
    return 0;
}

} // namespace

// An unknown mode or too few arguments fall through to the usage text and exit code 2, while 1
// means that a run failed.
int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "generate" && argc >= 4) {
        return Generate(argv[2], std::atoll(argv[3]),
                        argc > 4 ? static_cast<std::size_t>(std::atoll(argv[4])) : 0);
    }
    if (what == "poll" && argc >= 5) {
        return Poll(argv[2], false, std::atoi(argv[3]), std::atoll(argv[4]));
    }
    if (what == "poll-vexal" && argc >= 5) {
        return Poll(argv[2], true, std::atoi(argv[3]), std::atoll(argv[4]));
    }
    if (what == "store" && argc >= 3) {
        // The store alone, as the window fills it: its share of the memory.
        ExchangeStore store;
        std::string error;
        store.SetValueExpression(R"(T=(?<temp>[-\d.]+) V=(?<volt>[-\d.]+) I=(?<amp>[-\d.]+))",
                                 error);
        LogFollower follower;
        follower.Open(argv[2], error);
        // Taken after the expression is set and the file opened, so only the growth during reading
        // is counted.
        const long before = StatusKib("VmRSS:");
        while (follower.ReadNew([&](std::string_view line) { store.AddLine(line); }, 8u << 20,
                                error) == LogFollower::Step::More) {
        }
        std::printf("store of %zu rows: %.1f MiB more resident memory\n", store.size(),
                    (StatusKib("VmRSS:") - before) / 1024.0);
        return 0;
    }
    if (what == "window" && argc >= 3) {
        // Has to precede QApplication, which picks its platform plugin when constructed. A value
        // already in the environment wins, so the window can also be measured on a real display.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        QApplication app(argc, argv);
        return Window(argv[2]);
    }
    std::fprintf(stderr, "usage: monitor_bench generate FILE COUNT [LINE_BYTES] | window FILE | "
                         "poll COMn PERIOD_MS COUNT | poll-vexal COMn PERIOD_MS COUNT\n");
    return 2;
}
