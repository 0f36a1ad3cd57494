// One discovery pass (DiscoverPorts + BuildPortNames) on the real /sys, side by side with
// QSerialPortInfo::availablePorts() and pyserial's list_ports.comports().
#include "TempFolder.h"
#include "serial/PortDiscovery.h"

#include <QSerialPortInfo>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The table goes to a folder of the run's own, so the user's ports.conf stays untouched.
std::string BenchTablePath() {
    static const TempFolder folder;
    return folder.file("ports.conf");
}

void BM_VexalDiscoverPorts(benchmark::State& state) {
    DiscoveryRoots roots;
    roots.portTablePath = BenchTablePath();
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
