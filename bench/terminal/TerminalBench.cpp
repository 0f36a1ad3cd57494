// Benchmarks of the terminal layer, run by hand:
//   cmake --preset bench && cmake --build build-bench --target terminal_bench
//   build-bench/bench/terminal/terminal_bench
// Exchange benchmarks report, as their time, the overhead beyond the waits the rules impose.
#include "TerminalTestHelpers.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPublishPauseS = 0.050; // the worker's pause before it clears the flag
constexpr double kWaitPassS = 0.010;     // one pass of the wait loop

struct Device {
    PortSession session;
    DevsimDevice devsim;
    SettingsRecord settings = TestSettings("CR", "6K", "115200");
    RecordingObserver screen;
    bool ready = false;

    Device() {
        ready = devsim.start("CR") && devsim.open(session, settings);
        CurrentSettings = settings;
    }
};

std::unique_ptr<Device> StartDevice(benchmark::State& state) {
    auto device = std::make_unique<Device>();
    if (!device->ready) {
        state.SkipWithError(("no device: " + device->devsim.error()).c_str());
        return nullptr;
    }
    return device;
}

// The worker alone (frame, purge, write, devsim's answer, the read, the limit check): its
// duration beyond the read interval time-out and the 50 ms pause.
void BM_ExchangeWorkerOverhead(benchmark::State& state) {
    auto device = StartDevice(state);
    if (!device) {
        return;
    }
    const double interval = device->session.timeouts.readInterval / 1000.0;
    for (auto _ : state) {
        device->session.commandText = "ECHO OK";
        TransactionBusy.store(true);
        const auto start = Clock::now();
        TransactionWorker(&device->screen, device->session, device->settings);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(std::max(0.0, elapsed - interval - kPublishPauseS));
        if (device->session.workerStatus != 0 || device->session.receivedLength != 2) {
            state.SkipWithError("unexpected reply");
            break;
        }
    }
}
BENCHMARK(BM_ExchangeWorkerOverhead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);

// The whole RunTransaction: its duration beyond the rule waits, i.e. beyond the read interval
// time-out and the 50 ms pause rounded up to the 10 ms passes of the wait loop.
void BM_ExchangeOverhead(benchmark::State& state) {
    auto device = StartDevice(state);
    if (!device) {
        return;
    }
    const double interval = device->session.timeouts.readInterval / 1000.0;
    const double ruleWaits = std::ceil((interval + kPublishPauseS) / kWaitPassS) * kWaitPassS;
    for (auto _ : state) {
        device->session.commandText = "ECHO OK";
        const auto start = Clock::now();
        const ResponseStatus status =
            RunTransaction(&device->screen, device->session, device->settings);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(std::max(0.0, elapsed - ruleWaits));
        state.counters["total_ms"] = elapsed * 1000;
        if (status != StatusOk) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}
BENCHMARK(BM_ExchangeOverhead)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->ReportAggregatesOnly(true);

// SendCommand's preparation of an 8191-byte reply full of control bytes: second delimiter
// stage, rendering, cutting, splitting and appending to the log.
void BM_LogLongControlReply(benchmark::State& state) {
    std::string reply;
    for (int i = 0; i < kReadSize; ++i) {
        int byte = 1 + i % 30; // 0x01 to 0x1F without CR
        if (byte >= 0x0D) {
            ++byte;
        }
        reply.push_back(static_cast<char>(byte));
    }
    const SettingsRecord settings = TestSettings("CR", "6K");
    auto log = std::make_unique<OperationLogData>();
    for (auto _ : state) {
        log->LogLineCount = 0;
        log->LogTopLine = 0;
        const int result = LogTransaction(*log, "FLOOD", StatusOk, reply, kReadSize - 1, settings);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(log->LogLineCount);
    }
    state.counters["lines"] = log->LogLineCount;
}
BENCHMARK(BM_LogLongControlReply)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
