// A run of vexal-send: the exchanges of the commands or of the script on one port, their
// results, the exchange log and the reports at the end (TAP, JUnit, statistics).
#pragma once

#include "send/SendArgs.h"
#include "send/SendExchange.h"
#include "send/SendOutput.h"
#include "send/SendReport.h"
#include "send/SendSchedule.h"
#include "send/SendScript.h"
#include "send/SendShared.h"
#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"
#include "terminal/ExchangeLog.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// The signal that asked the run to end, 0 while none did. Set by the program's signal handler;
// every run stops before its next exchange once it is set.
extern volatile std::sig_atomic_t SendEndSignal;
// Prepares what an end signal wakes (the pauses of every run); before the handlers are set.
void PrepareEndSignalWake();
// The descriptor that turns readable once an end signal came (-1 before the wake is prepared),
// for a wait that polls other descriptors as well.
int EndSignalWakeFd();
// A session whose waiting read an end signal cancels; before the handlers are set.
void CancelReadOnEndSignal(PortSession& session);
// What the program's signal handler does (async-signal-safe): records the first signal, wakes
// every pause and cancels the read of every session given to CancelReadOnEndSignal.
void NoteEndSignal(int signal);

// The running Vexal's exchange service as a run reaches it: the service's socket (SharedPort)
// in the program, a stand-in in tests.
class SharedExchange {
public:
    virtual ~SharedExchange() = default;
    virtual SharedPort::Result Exchange(const ExchangeRequest& request, ExchangeReply& reply,
                                        std::string& error) = 0;
};

// The exchanges through a connected SharedPort.
class SharedPortExchange : public SharedExchange {
public:
    explicit SharedPortExchange(SharedPort& port) : port_(port) {}
    SharedPort::Result Exchange(const ExchangeRequest& request, ExchangeReply& reply,
                                std::string& error) override {
        return port_.Exchange(request, reply, error);
    }

private:
    SharedPort& port_;
};

// Where a run writes: its results on out, its messages on err.
struct SendStreams {
    int out = STDOUT_FILENO;
    int err = STDERR_FILENO;
};

// Every line of text (the last one also without its line feed) behind prefix.
std::string NameEachLine(std::string_view text, std::string_view prefix);
// Every line indented by four spaces, as a TAP subtest's lines are.
std::string IndentEachLine(std::string_view text);

// How one port's run writes in a run of several ports at once: every line of output names the
// port ("COM3: "), messages read "vexal-send: COM3: ...", writes are whole lines under the lock
// all ports share, and a script's TAP lines are kept, indented, as the port's subtest.
struct PortShape {
    std::string name; // empty: the run of one port, which writes as it always did
    std::mutex* outputLock = nullptr;
};

// Empty when the frame of command (Latin-1, escapes decoded) fits one write; otherwise the
// message that says why it is not sent (the terminal screen would send nothing and wait for a
// reply in vain).
std::string CommandRefusal(const SettingsRecord& settings, const std::string& latin1);

// Sleeps ms milliseconds; a signal that ends the run cuts the sleep short (on every thread).
void PauseFor(long long ms);
// Sleeps until when; a signal that ends the run cuts the sleep short.
void PauseUntil(std::chrono::steady_clock::time_point when);

class SendRun {
public:
    // The exchanges run on session with settings (both kept by reference: a shared exchange
    // fills them from its reply as an exchange of our own would).
    SendRun(const SendOptions& options, SettingsRecord& settings, PortSession& session,
            SendStreams streams = {});

    ExchangeLog& log() { return log_; }
    void setPortPath(std::string path) { portPath_ = std::move(path); }
    // The exchanges go through the running Vexal that holds the port.
    void setShared(SharedExchange* shared) { shared_ = shared; }
    int exitStatus() const { return exitStatus_; }
    // Exchanges without --until-delimiter also run on this thread, with the terminal screen's
    // waits (ExchangeWaits), instead of through its transaction worker: for runs of several
    // ports at once, where the one worker of the terminal layer cannot serve them all.
    void setOwnThreadWaits(bool on) { ownThreadWaits_ = on; }
    void setPortShape(PortShape shape) {
        shape_ = std::move(shape);
        out_.setLock(shape_.outputLock);
    }
    // What the reports of several ports take from each: the TAP lines of the subtest (plan
    // included, after Finish), the results (with --junit) and the statistics.
    const std::string& tapSubtest() const { return tapSubtest_; }
    const std::vector<ExchangeResult>& results() const { return results_; }
    const RunStatistics& statistics() const { return statistics_; }

    // The commands of the command line or of standard input; false when the run must stop.
    bool RunCommands();
    bool RunScript(const std::vector<ScriptStep>& steps);
    // The run cannot begin (the port cannot be had, exitStatus says how): its first exchange
    // is reported as not completed with reason, the rest as not run. steps: the script's (kept
    // by reference until Finish), empty for commands.
    void FailBeforeStart(const std::vector<ScriptStep>& steps, const std::string& reason,
                         int exitStatus);
    // The reports at the end of the run, also when a signal ended it. A run that ended before
    // its last exchange reports the whole plan and why (TAP "Bail out!", JUnit errors for the
    // exchanges not run).
    void Finish(const std::string& suite, const std::string& timestamp);

private:
    bool RepeatCommands(const std::vector<std::string>& commands);
    bool Command(const std::string& command);
    bool Steps(const std::vector<ScriptStep>& steps);
    // Standard output (a subtest's TAP to its buffer); false when it cannot be written.
    // exchangeNs: how long the exchange that gave text took (see ReplyOutput).
    bool Print(const std::string& text, int64_t exchangeNs = 0);
    // Writes what standard output holds, before a wait or a message; false when it fails.
    bool FlushOutput();
    bool OutputFailed();
    // Standard error, lines named as the shape says.
    void PrintErr(const std::string& text);
    void PrintError(const std::string& text);
    void WriteErr(const std::string& text);
    bool Exchange(const std::string& command, const Expectation& expectation, int line);
    bool SharedTransaction(const std::string& command, int& status, std::string& reason);
    bool WaitForStart();
    // The exchange begun for command could not complete: a failure in every report.
    void CutStep(const std::string& command, const Expectation& expectation, int line,
                 const std::string& reason, int status, double seconds);
    // The run ends before its last exchange, for reason (the first one given holds).
    void Stop(const std::string& reason);
    bool WouldSend(const std::string& command) const;
    // The exchanges of the whole run as planned; from the skip-th on, at most limit of them.
    uint64_t Plan(uint64_t skip, size_t limit, std::vector<PlannedSend>& out) const;

    const SendOptions& options_;
    SettingsRecord& settings_;
    PortSession& session_;
    SendStreams streams_;
    SharedExchange* shared_ = nullptr;
    PortShape shape_;
    ReplyOutput out_;
    std::string tapSubtest_;
    ExchangeLog log_;
    std::string portPath_;
    Expectation commandExpectation_;
    bool tap_ = false;
    bool keepResults_ = false;
    bool ownThreadWaits_ = false;
    bool sent_ = false;
    bool outputFailed_ = false;
    bool logFailed_ = false;
    int64_t number_ = 0; // a run of --repeat 1000000000 over a script passes 2^31
    int exitStatus_ = 0;
    std::vector<ExchangeResult> results_;
    RunStatistics statistics_;
    ExchangeBuffers buffers_;
    const std::vector<ScriptStep>* script_ = nullptr;
    std::vector<ScriptStep> commandSteps_; // the commands of the command line, for the plan
    std::string stopReason_;
    PeriodSchedule schedule_;
};
