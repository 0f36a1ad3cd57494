// The cost of the network path: exchanges of "ID?" with devsim directly on its pty, through
// ser2net in RFC 2217 mode and through ser2net in raw mode, side by side in one run on
// localhost; and the time an open takes on each path.
//
// An exchange here is the worker's own steps (purge, write the framed command, read) with a
// read of exactly the reply's length, so it ends when the last byte is in rather than at the
// read interval: what is left is the transport's time. A full transaction adds the same fixed
// pauses (the interval gap, the worker's publication pause) on every path.
//
//   remote_bench [--count N] [--no-chardelay]    (default 2000 exchanges per path)
#include "DevsimProcess.h"
#include "ProcessStateReset.h"
#include "Ser2netProcess.h"
#include "TempFolder.h"
#include "serial/PortSession.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kReply = "VEXAL DEVSIM 1.0\r";
constexpr int kOpenRounds = 50;
constexpr auto kOpenPause = std::chrono::milliseconds(50);

double Microseconds(Clock::duration span) {
    return std::chrono::duration<double, std::micro>(span).count();
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

SettingsRecord Settings(const std::string& port) {
    SettingsRecord settings = DefaultSettingsRecord();
    settings.COM_PORT = port;
    settings.COM_BPS = "115200";
    return settings;
}

struct PathFigures {
    const char* name;
    std::string port;
    std::vector<double> exchanges; // microseconds each
    std::vector<double> opens;
    double total = 0.0;
    // Opens that did not succeed and failed exchanges.
    int failed = 0;
};

void Measure(PathFigures& path, int count) {
    for (int i = 0; i < kOpenRounds; ++i) {
        // A server lets the last client go after it left; an open right after a close can meet
        // a line still taken (and waits for it). The pause gives each open a free line.
        std::this_thread::sleep_for(kOpenPause);
        const auto start = Clock::now();
        const bool opened = OpenPort(Settings(path.port), Session);
        path.opens.push_back(Microseconds(Clock::now() - start));
        ClosePort(Session);
        if (!opened) {
            ++path.failed;
        }
    }
    if (!OpenPort(Settings(path.port), Session)) {
        ++path.failed;
        return;
    }
    char buffer[64];
    const auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        PurgePort(Session);
        int received = 0;
        if (!WritePortText(Session, "ID?\r", '\r') ||
            ReadPort(Session, buffer, static_cast<int>(kReply.size()), received) != kPortReadOk ||
            std::string_view(buffer, static_cast<size_t>(received)) != kReply) {
            ++path.failed;
            continue;
        }
        path.exchanges.push_back(Microseconds(Clock::now() - start));
    }
    path.total = std::chrono::duration<double>(Clock::now() - begin).count();
    ClosePort(Session);
}

} // namespace

int main(int argc, char** argv) {
    int count = 2000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0) {
            count = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    if (!DevsimProcess::available() || !Ser2netProcess::available()) {
        std::fprintf(stderr, "needs devsim and ser2net\n");
        return 2;
    }
    ResetProcessState();
    const TempFolder folder;
    DevsimProcess direct({"--link", folder.file("ttyD")});
    DevsimProcess served({"--link", folder.file("ttyS")});
    Ser2netProcess rfc2217;
    Ser2netProcess raw;
    // --no-chardelay: ser2net forwards what it read at once instead of waiting for two more
    // characters' time (at least 1 ms) to gather more.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-chardelay") == 0) {
            rfc2217.setOptions({"chardelay: false"});
            raw.setOptions({"chardelay: false"});
        }
    }
    std::filesystem::create_directories(folder.file("a"));
    std::filesystem::create_directories(folder.file("b"));
    if (!direct.ready() || !served.ready() ||
        !rfc2217.start(folder.file("a"), folder.file("ttyS"), Ser2netProcess::Mode::Rfc2217) ||
        !raw.start(folder.file("b"), folder.file("ttyS"), Ser2netProcess::Mode::Raw)) {
        std::fprintf(stderr, "set-up failed: %s %s\n", rfc2217.error().c_str(),
                     raw.error().c_str());
        return 2;
    }
    WriteBytes(folder.file("ports.conf"), "COM1=" + folder.file("ttyD") + "\nCOM2=" +
                                              rfc2217.url() + "\nCOM3=" + raw.url() + "\n");
    PortRoots.portTablePath = folder.file("ports.conf");

    std::vector<PathFigures> paths = {
        {"devsim directly (pty)", "COM1", {}, {}, 0.0, 0},
        {"ser2net RFC 2217", "COM2", {}, {}, 0.0, 0},
        {"ser2net raw TCP", "COM3", {}, {}, 0.0, 0},
    };
    for (PathFigures& path : paths) {
        Measure(path, count);
    }
    std::printf("%d exchanges of ID? per path, %d opens; times in microseconds\n", count,
                kOpenRounds);
    std::printf("%-24s %12s %10s %10s %12s %8s\n", "path", "exchanges/s", "median", "p99",
                "open median", "failed");
    const double directMedian = Percentile(paths[0].exchanges, 0.5);
    for (const PathFigures& path : paths) {
        const double rate =
            path.total > 0.0 ? static_cast<double>(path.exchanges.size()) / path.total : 0.0;
        std::printf("%-24s %12.0f %10.1f %10.1f %12.1f %8d\n", path.name, rate,
                    Percentile(path.exchanges, 0.5), Percentile(path.exchanges, 0.99),
                    Percentile(path.opens, 0.5), path.failed);
    }
    for (size_t i = 1; i < paths.size(); ++i) {
        std::printf("%s adds %.1f us to the median exchange (goal: at most 1000)\n", paths[i].name,
                    Percentile(paths[i].exchanges, 0.5) - directMedian);
    }
    return 0;
}
