// One discovery pass (DiscoverPorts + BuildPortNames) on the real /sys, side by side with
// QSerialPortInfo::availablePorts() and pyserial's list_ports.comports(); and the cost of one
// main-window tick's discovery without a change, with the port watch and with the scan that
// stands in where events cannot be had, for a table of 1 and of 10,000 hand-added lines.
#include "TempFolder.h"
#include "serial/PortDiscovery.h"

#include <QSerialPortInfo>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The table goes to a folder of the run's own, so the user's ports.conf stays untouched.
std::string BenchTablePath() {
    static const TempFolder folder;
    return folder.file("ports.conf");
}

void BM_VexalDiscoverPorts(benchmark::State& state) {
    DiscoveryRoots roots;
    roots.portTablePath = BenchTablePath();
    roots.events = PortEvents::Scan;
    PortTexts descriptions;
    PortTexts names;
    int count = 0;
    for (auto _ : state) {
        DiscoverPorts(roots, descriptions, count);
        BuildPortNames(count, descriptions, names);
        benchmark::DoNotOptimize(names);
    }
    state.counters["ports"] = count;
}
BENCHMARK(BM_VexalDiscoverPorts);

// A table of `lines` hand-added lines whose paths are not there, 100 to a folder, plus one
// present port (/dev/null).
std::string HandAddedTable(int lines) {
    const std::string folder = std::filesystem::path(BenchTablePath()).parent_path().string();
    const std::string path = folder + "/hand-" + std::to_string(lines) + ".conf";
    std::FILE* table = std::fopen(path.c_str(), "w");
    if (table == nullptr) {
        std::abort();
    }
    std::fprintf(table, "COM20=/dev/null\n");
    for (int i = 1; i < lines; ++i) {
        std::fprintf(table, "COM%d=%s/absent/links%d/ttyV%d\n", 21 + i % 79, folder.c_str(),
                     i / 100, i);
    }
    std::fclose(table);
    // Written by hand long ago, as such a table is.
    const timespec old[2] = {{1, 0}, {1, 0}};
    utimensat(AT_FDCWD, path.c_str(), old, 0);
    return path;
}

// The main window's tick without a change: empty the descriptions, discover.
void TickWithoutChange(benchmark::State& state, PortEvents events) {
    DiscoveryRoots roots;
    roots.portTablePath = HandAddedTable(static_cast<int>(state.range(0)));
    roots.events = events;
    PortTexts descriptions;
    int count = 0;
    DiscoverPorts(roots, descriptions, count); // the first scan numbers this machine's ports
    // A table just written is read again until its time stamp is safely in the past.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const int scans = PortScanCount();
    for (auto _ : state) {
        for (std::string& description : descriptions) {
            description.clear();
        }
        DiscoverPorts(roots, descriptions, count);
        benchmark::DoNotOptimize(descriptions);
    }
    state.counters["ports"] = count;
    state.counters["scans"] = PortScanCount() - scans;
}

void BM_TickWithWatch(benchmark::State& state) {
    TickWithoutChange(state, PortEvents::Watch);
}
BENCHMARK(BM_TickWithWatch)->Arg(1)->Arg(10000);

void BM_TickWithScan(benchmark::State& state) {
    TickWithoutChange(state, PortEvents::Scan);
}
BENCHMARK(BM_TickWithScan)->Arg(1)->Arg(10000);

void BM_QtAvailablePorts(benchmark::State& state) {
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        count = ports.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["ports"] = static_cast<double>(count);
}
BENCHMARK(BM_QtAvailablePorts);

// pyserial runs in its own interpreter; timeit's best per-call time is reported as the time.
void BM_PyserialComports(benchmark::State& state) {
    const char* command =
        SYSTEM_PYTHON " -c \"import timeit, serial.tools.list_ports as l; l.comports(); "
                      "print(min(timeit.repeat(l.comports, number=200, repeat=5)) / 200, "
                      "len(l.comports()))\"";
    for (auto _ : state) {
        double seconds = 0;
        int count = 0;
        FILE* pipe = popen(command, "r");
        if (pipe == nullptr || std::fscanf(pipe, "%lf %d", &seconds, &count) != 2) {
            state.SkipWithError("pyserial not available");
        }
        if (pipe != nullptr) {
            pclose(pipe);
        }
        state.SetIterationTime(seconds);
        state.counters["ports"] = count;
    }
}
BENCHMARK(BM_PyserialComports)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
