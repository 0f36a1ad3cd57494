#include "send/SendPorts.h"

#include "send/SendExit.h"
#include "send/SendInput.h"
#include "send/SendPort.h"
#include "send/SendRun.h"
#include "send/SendShared.h"
#include "serial/PortConnection.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialGlobals.h"
#include "settings/AtomicFileWriter.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Transaction.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::array<int, 4> kEndSignals = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};
constexpr int64_t kNsPerSecond = 1000000000;
// Where no port events can be had (no netlink socket, no inotify), the wait looks again this
// often.
constexpr int kRescanMs = 200;

extern "C" void OnEndSignal(int signal) {
    NoteEndSignal(signal);
}

void InstallSignalHandlers() {
    PrepareEndSignalWake();
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a wait for standard input ends with EINTR
    for (int signal : kEndSignals) {
        sigaction(signal, &action, nullptr);
    }
}

void PrintError(const std::string& text) {
    WriteAll(STDERR_FILENO, "vexal-send: " + text + "\n");
}

// One port of the run.
struct PortRun {
    enum class State { Waiting, Running, Ended, Failed };

    std::string name;
    SettingsRecord settings;
    PortSession session;
    SharedPort shared;
    SharedPortExchange sharedExchange{shared};
    std::unique_ptr<SendRun> run;
    std::string devicePath;
    // Written by the port's thread when its run ends, read by the main thread's wait.
    std::atomic<State> state{State::Waiting};
    std::string lastReason; // Waiting: why the last open did not succeed
    int64_t waitUntilNs = 0;
    bool reported = false; // its TAP subtest is out
    std::thread thread;

    int ExitStatus() const { return run->exitStatus(); }
};

class PortsRun {
public:
    PortsRun(const SendOptions& options, const std::vector<ScriptStep>& steps,
             const SettingsRecord& settings, const SendPlaces& places)
        : options_(options), steps_(steps), places_(places) {
        const std::vector<std::string> names =
            options.ports.empty() ? std::vector<std::string>{settings.COM_PORT} : options.ports;
        several_ = names.size() > 1;
        tap_ = !options.scriptPath.empty();
        for (const std::string& name : names) {
            auto port = std::make_unique<PortRun>();
            port->name = name;
            port->settings = settings;
            port->settings.COM_PORT = name;
            ports_.push_back(std::move(port));
        }
    }

    int Run() {
        if (!PrepareRuns()) {
            return ExitBadArguments;
        }
        InstallSignalHandlers();
        // The port table's path is set once, before any port's thread runs.
        PortRoots.portTablePath = places_.tablePath;
        timestamp_ = FormatLogTime(std::chrono::system_clock::now());
        if (several_ && tap_ && !WriteOut("TAP version 13\n")) {
            outputFailed_ = true;
        }
        const int64_t waitNs = options_.waitPortSeconds * kNsPerSecond;
        for (auto& port : ports_) {
            port->waitUntilNs = MonotonicNs() + waitNs;
            if (SendEndSignal == 0) {
                TryPort(*port, options_.waitPortSeconds > 0);
            }
        }
        WaitForAbsentPorts();
        for (auto& port : ports_) {
            if (port->thread.joinable()) {
                port->thread.join();
            }
        }
        // A port still waiting when a signal came counts as not had.
        for (auto& port : ports_) {
            if (port->state == PortRun::State::Waiting) {
                Fail(*port, ExitPortUnavailable, port->lastReason, false);
            }
        }
        ReleaseAll();
        return several_ ? FinishSeveral() : FinishOne();
    }

private:
    // Each port's run with its own session and settings, its log open; standard input read
    // ahead when several ports send its lines.
    bool PrepareRuns() {
        runOptions_ = options_;
        if (several_ && options_.scriptPath.empty() && !options_.commandsGiven) {
            ReadInputAhead();
        }
        for (auto& port : ports_) {
            port->run = std::make_unique<SendRun>(runOptions_, port->settings, port->session);
            std::string error;
            if (!options_.logPath.empty() && !port->run->log().Open(options_.logPath, error)) {
                PrintError(error);
                return false;
            }
            if (several_) {
                port->run->setPortShape(PortShape{port->name, &outputLock_});
                // The terminal layer has one transaction worker; several ports wait on their
                // own threads instead, by the same rules.
                port->run->setOwnThreadWaits(true);
            }
            CancelReadOnEndSignal(port->session);
        }
        return true;
    }

    void ReadInputAhead() {
        LineReader input(STDIN_FILENO);
        std::string line;
        for (;;) {
            const LineReader::Result result = input.Next(line);
            if (result == LineReader::Result::Interrupted && SendEndSignal == 0) {
                continue;
            }
            if (result == LineReader::Result::TooLong) {
                PrintError("a line of standard input longer than " +
                           std::to_string(kMaxInputLineBytes) + " bytes is not sent");
                inputStatus_ = ExitBadArguments;
                continue;
            }
            if (result != LineReader::Result::Line) {
                break;
            }
            runOptions_.commands.push_back(line);
        }
        runOptions_.commandsGiven = true;
    }

    // Opens the port (or reaches it through the running Vexal) and starts its run. A port that
    // is not there yet stays waiting when it may wait; any other failure fails it.
    void TryPort(PortRun& port, bool mayWait) {
        std::string message;
        std::string note;
        const int opened = ReachPort(port.settings, places_.tablePath, options_.direct, port.shared,
                                     port.session, port.devicePath, note, message);
        if (SendEndSignal != 0) {
            port.lastReason = message;
            return; // counted as not had once the run ends
        }
        if (opened == ExitOk) {
            if (port.shared.Connected()) {
                // Held by the running Vexal of this user: its exchange service runs our
                // exchanges.
                PrintError(note);
                port.run->setShared(&port.sharedExchange);
            }
            Start(port);
            return;
        }
        if (opened == ExitPortUnavailable && mayWait) {
            if (port.lastReason.empty()) {
                PrintError(message + "; waiting up to " + std::to_string(options_.waitPortSeconds) +
                           " s for it");
            }
            port.lastReason = message;
            return;
        }
        Fail(port, opened, message, true);
    }

    void Start(PortRun& port) {
        port.run->setPortPath(port.devicePath);
        port.state = PortRun::State::Running;
        // One port runs on the main thread, which takes the signals (a wait for standard
        // input ends with EINTR); several run on threads of their own.
        if (several_) {
            try {
                port.thread = std::thread([this, &port] { RunPort(port); });
            } catch (const std::system_error& e) {
                // The system refused the thread (the user's process limit, no memory): this
                // port fails as one that cannot be used; the others run on.
                Fail(port, ExitPortUnavailable,
                     port.name + ": no thread to run it on (" + e.what() + ")", true);
            }
        } else {
            RunPort(port);
        }
    }

    void RunPort(PortRun& port) {
        if (options_.scriptPath.empty()) {
            port.run->RunCommands();
        } else {
            port.run->RunScript(steps_);
        }
        port.run->Finish(SuiteName(), timestamp_);
        const std::lock_guard<std::mutex> lock(outputLock_);
        port.state = PortRun::State::Ended;
        ReportEndedSubtests();
    }

    // The port cannot be had: its run reports its first exchange as not completed and the rest
    // as not run, in its TAP and JUnit reports, and fails with status.
    void Fail(PortRun& port, int status, const std::string& message, bool print) {
        if (print) {
            PrintError(message);
        }
        port.run->FailBeforeStart(steps_, message, status);
        port.run->Finish(SuiteName(), timestamp_);
        const std::lock_guard<std::mutex> lock(outputLock_);
        port.state = PortRun::State::Failed;
        ReportEndedSubtests();
    }

    // The wait of --wait-port: on the port watch of discovery (kernel device events, the port
    // table and the paths it names), each absent port until it comes or its own time is up.
    void WaitForAbsentPorts() {
        DiscoveryRoots roots;
        roots.portTablePath = places_.tablePath;
        roots.numberNewPorts = false; // vexal-send never writes the table
        const auto waiting = [this] {
            return std::any_of(ports_.begin(), ports_.end(), [](const auto& port) {
                return port->state == PortRun::State::Waiting;
            });
        };
        // Discovery looks at every line of the table (a remote one's server included): only
        // while a port waits.
        while (SendEndSignal == 0 && waiting()) {
            PortList list;
            DiscoverPortList(roots, list);
            int64_t nextDeadline = INT64_MAX;
            bool anyLeft = false;
            for (auto& port : ports_) {
                if (port->state != PortRun::State::Waiting) {
                    continue;
                }
                if (IsPortInList(port->name, list.count, list.names)) {
                    TryPort(*port, true);
                }
                if (port->state != PortRun::State::Waiting) {
                    continue;
                }
                if (MonotonicNs() >= port->waitUntilNs) {
                    Fail(*port, ExitPortUnavailable,
                         port->lastReason + " (not there after waiting " +
                             std::to_string(options_.waitPortSeconds) + " s)",
                         true);
                    continue;
                }
                anyLeft = true;
                nextDeadline = std::min(nextDeadline, port->waitUntilNs);
            }
            if (!anyLeft) {
                return;
            }
            WaitForPortEvent(roots, nextDeadline);
        }
    }

    // Waits for a port event, the deadline or an end signal, whichever comes first.
    static void WaitForPortEvent(const DiscoveryRoots& roots, int64_t deadline) {
        const PortEventSources sources = PortDiscoveryEvents(roots);
        std::vector<pollfd> fds;
        for (const int fd : sources.descriptors) {
            fds.push_back(pollfd{fd, POLLIN, 0});
        }
        if (EndSignalWakeFd() >= 0) {
            fds.push_back(pollfd{EndSignalWakeFd(), POLLIN, 0});
        }
        const int64_t leftMs = std::max<int64_t>(0, (deadline - MonotonicNs() + 999999) / 1000000);
        int timeoutMs = static_cast<int>(std::min<int64_t>(leftMs, INT_MAX));
        if (sources.scanDue) {
            // An event already taken: look at once. No events to be had at all: look again
            // now and then.
            timeoutMs = sources.descriptors.empty() ? std::min(timeoutMs, kRescanMs) : 0;
        }
        poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
    }

    // The subtests of the ports that have ended, in the order the ports were given, each once
    // every port before it is out. Under outputLock_.
    void ReportEndedSubtests() {
        if (!several_ || !tap_) {
            return;
        }
        while (nextReport_ < ports_.size()) {
            PortRun& port = *ports_[nextReport_];
            const PortRun::State state = port.state;
            if (state != PortRun::State::Ended && state != PortRun::State::Failed) {
                return;
            }
            const bool passed = port.ExitStatus() == ExitOk;
            std::string text = "# Subtest: " + port.name + "\n" + port.run->tapSubtest();
            text += std::string(passed ? "ok " : "not ok ") + std::to_string(nextReport_ + 1) +
                    " - " + port.name + "\n";
            if (!outputFailed_ && !WriteAll(STDOUT_FILENO, text)) {
                outputFailed_ = true;
            }
            ++nextReport_;
        }
    }

    bool WriteOut(const std::string& text) {
        const std::lock_guard<std::mutex> lock(outputLock_);
        return WriteAll(STDOUT_FILENO, text);
    }

    std::string SuiteName() const {
        return options_.scriptPath.empty()
                   ? std::string("vexal-send")
                   : std::filesystem::path(options_.scriptPath).filename().string();
    }

    void ReleaseAll() {
        ResetTransactionState();
        for (auto& port : ports_) {
            ReleasePort(port->session);
        }
    }

    int FinishOne() const { return ports_.front()->ExitStatus(); }

    int FinishSeveral() {
        int status = inputStatus_;
        if (tap_ && !outputFailed_) {
            outputFailed_ = !WriteAll(STDOUT_FILENO, TapPlanLine(static_cast<int>(ports_.size())));
        }
        if (!options_.junitPath.empty()) {
            std::vector<JunitSuite> suites;
            for (const auto& port : ports_) {
                suites.push_back(JunitSuite{port->name, port->run->results(), timestamp_});
            }
            if (!WriteFileAtomically(options_.junitPath, JunitSuitesDocument(suites))) {
                PrintError("the JUnit file " + options_.junitPath + " cannot be written");
                status = WorseExitStatus(status, ExitOutputFailed);
            }
        }
        if (options_.stats) {
            RunStatistics all;
            for (const auto& port : ports_) {
                WriteAll(STDERR_FILENO,
                         NameEachLine(StatisticsText(port->run->statistics()), port->name + ": "));
                all.Merge(port->run->statistics());
            }
            WriteAll(STDERR_FILENO, NameEachLine(StatisticsText(all), "all ports: "));
        }
        int passed = 0;
        std::string failed;
        for (const auto& port : ports_) {
            const int portStatus = port->ExitStatus();
            status = WorseExitStatus(status, portStatus);
            if (portStatus == ExitOk) {
                ++passed;
            } else {
                failed += (failed.empty() ? "; failed: " : ", ") + port->name + " (" +
                          std::to_string(portStatus) + ")";
            }
        }
        if (outputFailed_) {
            status = WorseExitStatus(status, ExitOutputFailed);
        }
        PrintError(std::to_string(passed) + " of " + std::to_string(ports_.size()) +
                   " ports passed" + failed);
        return status;
    }

    const SendOptions& options_;
    SendOptions runOptions_;
    const std::vector<ScriptStep>& steps_;
    const SendPlaces& places_;
    std::vector<std::unique_ptr<PortRun>> ports_;
    bool several_ = false;
    bool tap_ = false;
    std::string timestamp_;
    std::mutex outputLock_;
    size_t nextReport_ = 0;
    bool outputFailed_ = false;
    int inputStatus_ = ExitOk;
};

} // namespace

int RunOnPorts(const SendOptions& options, const std::vector<ScriptStep>& steps,
               const SettingsRecord& settings, const SendPlaces& places) {
    PortsRun run(options, steps, settings, places);
    return run.Run();
}
