#include "send/SendRun.h"

#include "send/SendExchange.h"
#include "send/SendExit.h"
#include "send/SendInput.h"
#include "send/SendOutput.h"
#include "settings/AtomicFileWriter.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/Framing.h"
#include "terminal/OperationLog.h"
#include "terminal/Transaction.h"
#include "terminal/TransactionObserver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <utility>

volatile std::sig_atomic_t SendEndSignal = 0;

namespace {

// Enough for every port name a run can be given (COM1 to COM99 and the others) once.
constexpr std::size_t kMaxEndSignalSessions = 128;
std::array<PortSession*, kMaxEndSignalSessions> EndSignalSessions{};
std::atomic<std::size_t> EndSignalSessionCount{0};
// An eventfd that turns readable once an end signal came; -1 before PrepareEndSignalWake.
int EndWakeFd = -1;

// The terminal layer's view of a screen, without one: nothing to display. Esc is never held;
// a signal that came before the read could be cancelled counts as Esc, so the wait ends within
// a display pass instead of at the response time-out.
class NoScreen : public TransactionObserver {
public:
    void ShowCommandLine(const std::string&) override {}
    bool EscapeHeld() override { return SendEndSignal != 0; }
    void ReportLogFull(std::string_view) override {}
    void RefreshLogView() override {}
    void ShowErrorBox(std::string_view, std::string_view, std::string_view) override {}
};

NoScreen Screen;

// At most this many exchanges not run are listed in the JUnit file one by one; the rest in one
// test case that counts them.
constexpr size_t kListedNotRun = 1000;

std::string EndedBySignal(int signal) {
    constexpr std::array<std::pair<int, std::string_view>, 4> kNames = {{
        {SIGHUP, "SIGHUP"},
        {SIGINT, "SIGINT"},
        {SIGTERM, "SIGTERM"},
        {SIGPIPE, "SIGPIPE"},
    }};
    for (const auto& [number, name] : kNames) {
        if (number == signal) {
            return "vexal-send was ended by " + std::string(name);
        }
    }
    return "vexal-send was ended by signal " + std::to_string(signal);
}

} // namespace

std::string NameEachLine(std::string_view text, std::string_view prefix) {
    std::string named;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        named.append(prefix).append(text.substr(at, next - at));
        at = next;
    }
    return named;
}

std::string IndentEachLine(std::string_view text) {
    return NameEachLine(text, "    ");
}

std::string CommandRefusal(const SettingsRecord& settings, const std::string& latin1) {
    if (FrameFitsOneWrite(FrameCommand(settings, latin1))) {
        return {};
    }
    return "a command of " + std::to_string(latin1.size()) +
           " bytes is not sent: its frame would exceed " + std::to_string(kMaxWriteBytes) +
           " bytes";
}

void PrepareEndSignalWake() {
    if (EndWakeFd < 0) {
        EndWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
}

int EndSignalWakeFd() {
    return EndWakeFd;
}

void CancelReadOnEndSignal(PortSession& session) {
    const std::size_t at = EndSignalSessionCount.load();
    if (at < kMaxEndSignalSessions) {
        EndSignalSessions[at] = &session;
        EndSignalSessionCount.store(at + 1);
    }
}

void NoteEndSignal(int signal) {
    if (SendEndSignal == 0) {
        SendEndSignal = signal;
    }
    if (EndWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(EndWakeFd, &one, sizeof one);
    }
    const std::size_t count = EndSignalSessionCount.load();
    for (std::size_t i = 0; i < count; ++i) {
        CancelPortRead(*EndSignalSessions[i]);
    }
}

void PauseUntil(std::chrono::steady_clock::time_point when) {
    // steady_clock is CLOCK_MONOTONIC here; an absolute wake-up keeps the schedule from
    // drifting by the time each sleep takes to begin.
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec at{static_cast<time_t>(seconds.count()),
                      static_cast<long>((since - seconds) / std::chrono::nanoseconds(1))};
    if (EndWakeFd < 0) {
        while (SendEndSignal == 0 &&
               clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        return;
    }
    // The wake descriptor stays readable once a signal came, so the pause of every port's
    // thread ends, not only of the thread the signal interrupted.
    const int64_t end = static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
    for (int64_t now = MonotonicNs(); SendEndSignal == 0 && now < end; now = MonotonicNs()) {
        pollfd wake{EndWakeFd, POLLIN, 0};
        const timespec left{static_cast<time_t>((end - now) / 1000000000),
                            static_cast<long>((end - now) % 1000000000)};
        ppoll(&wake, 1, &left, nullptr);
    }
}

void PauseFor(long long ms) {
    if (EndWakeFd < 0) {
        timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (SendEndSignal == 0 && nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        return;
    }
    // The wake descriptor stays readable once a signal came, so every run's pause ends.
    const int64_t end = MonotonicNs() + ms * 1000000;
    for (int64_t now = MonotonicNs(); SendEndSignal == 0 && now < end; now = MonotonicNs()) {
        pollfd wake{EndWakeFd, POLLIN, 0};
        const int64_t leftMs = (end - now + 999999) / 1000000;
        poll(&wake, 1, static_cast<int>(std::min<int64_t>(leftMs, INT_MAX)));
    }
}

SendRun::SendRun(const SendOptions& options, SettingsRecord& settings, PortSession& session,
                 SendStreams streams)
    : options_(options), settings_(settings), session_(session), streams_(streams),
      out_(streams.out, options.lineBuffered || isatty(streams.out) == 1),
      schedule_(std::chrono::milliseconds(options.periodMs)) {
    tap_ = !options.scriptPath.empty();
    keepResults_ = !options.junitPath.empty();
    if (options.expectGiven) {
        std::string unused;
        MakeRegexExpectation(Utf8ToLatin1(options.expect), commandExpectation_, unused);
    }
    for (const std::string& command : options.commands) {
        std::string latin1 = Utf8ToLatin1(command);
        std::string decoded;
        std::string unused;
        if (!options.escapes || DecodeEscapes(latin1, decoded, unused)) {
            ScriptStep step;
            step.command = options.escapes ? decoded : latin1;
            commandSteps_.push_back(std::move(step));
        }
    }
}

bool SendRun::RunCommands() {
    if (options_.commandsGiven) {
        return RepeatCommands(options_.commands);
    }
    LineReader input(STDIN_FILENO);
    std::vector<std::string> lines;
    std::string line;
    while (SendEndSignal == 0) {
        // Whoever feeds standard input may wait for the replies before it writes more.
        if (!input.HasLine() && !FlushOutput()) {
            return false;
        }
        const LineReader::Result result = input.Next(line);
        if (result == LineReader::Result::Interrupted) {
            continue;
        }
        if (result == LineReader::Result::TooLong) {
            PrintError("a line of standard input longer than " +
                       std::to_string(kMaxInputLineBytes) + " bytes is not sent");
            exitStatus_ = CombineExitStatus(exitStatus_, ExitBadArguments);
            continue;
        }
        if (result != LineReader::Result::Line) {
            break;
        }
        // With --repeat the lines are kept and sent again; otherwise each goes at once.
        if (options_.repeat > 1) {
            lines.push_back(line);
        } else if (!Command(line)) {
            return false;
        }
    }
    return options_.repeat > 1 ? RepeatCommands(lines) : true;
}

bool SendRun::RunScript(const std::vector<ScriptStep>& steps) {
    script_ = &steps;
    if (tap_ && shape_.name.empty() && !Print("TAP version 13\n")) {
        Stop("standard output cannot be written");
        return false;
    }
    for (long long round = 0; round < options_.repeat; ++round) {
        if (!Steps(steps)) {
            return false;
        }
    }
    return true;
}

void SendRun::FailBeforeStart(const std::vector<ScriptStep>& steps, const std::string& reason,
                              int exitStatus) {
    script_ = tap_ ? &steps : nullptr;
    exitStatus_ = CombineExitStatus(exitStatus_, exitStatus);
    if (tap_ && shape_.name.empty() && !Print("TAP version 13\n")) {
        Stop("standard output cannot be written");
        return;
    }
    std::vector<PlannedSend> first;
    if (Plan(0, 1, first) > 0) {
        // Nothing of it was sent: the log and the reports show it as not completed.
        CutStep(first.front().command, {}, first.front().line, reason, StatusCommError, 0);
    } else if (script_ == nullptr && !options_.commandsGiven && keepResults_) {
        // The commands of standard input are not read: the JUnit file says so in one case.
        ExchangeResult result;
        result.number = ++number_;
        result.command = "standard input";
        result.passed = false;
        result.outcome = ExchangeResult::Outcome::Cut;
        result.reason = reason;
        results_.push_back(std::move(result));
    }
    Stop(reason);
}

void SendRun::Stop(const std::string& reason) {
    if (stopReason_.empty()) {
        stopReason_ = reason;
    }
}

bool SendRun::WouldSend(const std::string& command) const {
    return (!command.empty() || settings_.ENBL_NULL == "ON") &&
           CommandRefusal(settings_, command).empty();
}

uint64_t SendRun::Plan(uint64_t skip, size_t limit, std::vector<PlannedSend>& out) const {
    const auto sent = [this](const std::string& command) { return WouldSend(command); };
    if (script_ != nullptr) {
        return PlanSends(*script_, options_.repeat, sent, skip, limit, out);
    }
    if (options_.commandsGiven) {
        return PlanSends(commandSteps_, options_.repeat, sent, skip, limit, out);
    }
    out.clear(); // the lines of standard input are not known ahead
    return 0;
}

void SendRun::Finish(const std::string& suite, const std::string& timestamp) {
    if (stopReason_.empty() && SendEndSignal != 0) {
        Stop(EndedBySignal(SendEndSignal));
    }
    if (!stopReason_.empty()) {
        std::vector<PlannedSend> rest;
        const auto done = static_cast<uint64_t>(number_);
        const uint64_t planned = std::max(done, Plan(done, keepResults_ ? kListedNotRun : 0, rest));
        if (tap_ && !outputFailed_) {
            Print(TapBailOutLines(planned, stopReason_));
        }
        int64_t number = number_;
        for (const PlannedSend& send : rest) {
            ExchangeResult result;
            result.number = ++number;
            result.line = send.line;
            result.command = RenderControlChars(send.command);
            result.passed = false;
            result.outcome = ExchangeResult::Outcome::NotRun;
            result.reason = stopReason_;
            results_.push_back(std::move(result));
        }
        if (const uint64_t unlisted = planned - done - rest.size(); keepResults_ && unlisted > 0) {
            ExchangeResult result;
            result.number = ++number;
            result.command = "and " + std::to_string(unlisted) + " more exchanges";
            result.passed = false;
            result.outcome = ExchangeResult::Outcome::NotRun;
            result.reason = stopReason_;
            results_.push_back(std::move(result));
        }
    } else if (tap_ && !outputFailed_) {
        Print(TapPlanLine(number_));
    }
    FlushOutput();
    // Records missing from the log fail the run as missing results do.
    if (logFailed_) {
        exitStatus_ = CombineExitStatus(exitStatus_, ExitOutputFailed);
    }
    statistics_.scheduled = options_.periodMs > 0;
    statistics_.missedPeriods = schedule_.missed();
    if (!shape_.name.empty()) {
        return; // the reports of several ports are written once all have ended
    }
    if (!options_.junitPath.empty() &&
        !WriteFileAtomically(options_.junitPath, JunitDocument(results_, suite, timestamp))) {
        PrintError("the JUnit file " + options_.junitPath + " cannot be written");
        exitStatus_ = CombineExitStatus(exitStatus_, ExitOutputFailed);
    }
    if (options_.stats) {
        PrintErr(StatisticsText(statistics_));
    }
}

bool SendRun::RepeatCommands(const std::vector<std::string>& commands) {
    for (long long round = 0; round < options_.repeat; ++round) {
        for (const std::string& command : commands) {
            if (!Command(command)) {
                return false;
            }
        }
    }
    return true;
}

bool SendRun::Command(const std::string& command) {
    std::string latin1 = Utf8ToLatin1(command);
    if (options_.escapes) {
        std::string decoded;
        std::string reason;
        if (!DecodeEscapes(latin1, decoded, reason)) {
            // Caught before anything was sent for command arguments; a line of standard
            // input is refused when it comes.
            PrintError("\"" + command + "\": " + reason);
            exitStatus_ = CombineExitStatus(exitStatus_, ExitBadArguments);
            return SendEndSignal == 0;
        }
        latin1 = std::move(decoded);
    }
    return Exchange(latin1, commandExpectation_, 0);
}

bool SendRun::Steps(const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& step : steps) {
        if (SendEndSignal != 0) {
            return false;
        }
        switch (step.kind) {
        case ScriptStep::Kind::Send:
            if (!Exchange(step.command, step.expectation, step.line)) {
                return false;
            }
            break;
        case ScriptStep::Kind::Wait:
            if (!FlushOutput()) {
                return false;
            }
            PauseFor(step.number);
            break;
        case ScriptStep::Kind::Repeat:
            for (long long round = 0; round < step.number; ++round) {
                if (!Steps(step.body)) {
                    return false;
                }
            }
            break;
        }
    }
    return SendEndSignal == 0;
}

bool SendRun::Print(const std::string& text, int64_t exchangeNs) {
    if (!shape_.name.empty() && tap_) {
        tapSubtest_ += IndentEachLine(text);
        return true;
    }
    if (out_.Write(shape_.name.empty() ? text : NameEachLine(text, shape_.name + ": "),
                   exchangeNs)) {
        return true;
    }
    return OutputFailed();
}

bool SendRun::FlushOutput() {
    return out_.Flush() || OutputFailed();
}

bool SendRun::OutputFailed() {
    if (outputFailed_) {
        return false;
    }
    outputFailed_ = true;
    exitStatus_ = ExitOutputFailed;
    if (SendEndSignal == 0) {
        PrintError("standard output cannot be written");
    }
    Stop("standard output cannot be written");
    return false;
}

void SendRun::PrintError(const std::string& text) {
    // What went to standard output before the message comes before it, also in one stream.
    out_.Flush();
    if (shape_.name.empty()) {
        WriteAll(streams_.err, "vexal-send: " + text + "\n");
    } else {
        const std::lock_guard<std::mutex> lock(*shape_.outputLock);
        WriteAll(streams_.err, "vexal-send: " + shape_.name + ": " + text + "\n");
    }
}

void SendRun::PrintErr(const std::string& text) {
    if (!text.empty()) {
        out_.Flush();
        WriteErr(text);
    }
}

void SendRun::WriteErr(const std::string& text) {
    if (shape_.name.empty()) {
        WriteAll(streams_.err, text);
        return;
    }
    const std::string named = NameEachLine(text, shape_.name + ": ");
    const std::lock_guard<std::mutex> lock(*shape_.outputLock);
    WriteAll(streams_.err, named);
}

// One exchange of command (Latin-1); false when the run must stop.
bool SendRun::Exchange(const std::string& command, const Expectation& expectation, int line) {
    if (SendEndSignal != 0) {
        return false;
    }
    // As on the terminal screen: an empty command is sent only with ENBL_NULL "ON".
    if (command.empty() && settings_.ENBL_NULL != "ON") {
        return true;
    }
    if (const std::string refusal = CommandRefusal(settings_, command); !refusal.empty()) {
        PrintError(refusal);
        exitStatus_ = CombineExitStatus(exitStatus_, ExitBadArguments);
        return true;
    }
    if (!WaitForStart()) {
        return false;
    }
    sent_ = true;
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    int status = StatusCommError;
    if (shared_ != nullptr) {
        std::string reason;
        if (!SharedTransaction(command, status, reason)) {
            CutStep(command, expectation, line, reason,
                    SendEndSignal != 0 ? StatusAborted : StatusCommError, elapsed());
            return false;
        }
    } else if (options_.untilDelimiter || ownThreadWaits_) {
        // Only an end signal asks to cancel a read of ours, and the run stops at the first
        // check after it: the request is never cleared, so none is lost between the check
        // and the read (one system call less an exchange than clearing it each time).
        if (SendEndSignal != 0) {
            Stop(EndedBySignal(SendEndSignal));
            return false;
        }
        status = ExchangeOnThisThread(session_, settings_, command,
                                      ExchangeWaits{options_.untilDelimiter}, buffers_);
    } else {
        session_.commandText = command;
        status =
            RunTransaction(&Screen, session_, settings_, TransactionMode{options_.untilDelimiter});
    }
    const double took = elapsed();
    const auto tookNs = static_cast<int64_t>(took * 1e9);
    if (SendEndSignal != 0) {
        // the run ends by the signal; this exchange was cut short by it
        CutStep(command, expectation, line, EndedBySignal(SendEndSignal), StatusAborted, took);
        return false;
    }

    ExchangeResult result;
    result.number = ++number_;
    result.line = line;
    result.command = RenderControlChars(command);
    if (status == StatusOk || status == StatusOverflow) {
        result.reply = RenderReplyText(session_.replyText, settings_.DELIMITER);
    }
    result.expected = DescribeExpectation(expectation);
    result.status = status;
    result.passed = MeetsExpectation(expectation, status, result.reply);
    result.seconds = took;
    result.roundTripUs = ReplyRoundTripUs(session_, status);
    // An exchange aborted (Esc in the running Vexal) is no reply to judge: it ends as the
    // abort it was, whatever was expected.
    const int exchangeExit = expectation.kind == Expectation::Kind::None || status == StatusAborted
                                 ? ExitStatusOfResponse(status)
                                 : (result.passed ? ExitOk : ExitExpectFailed);
    exitStatus_ = CombineExitStatus(exitStatus_, exchangeExit);

    if (log_.IsOpen()) {
        ExchangeRecord record = RecordExchange(session_, settings_, command, status, portPath_);
        if (!result.passed && status == StatusOk) {
            record.status = kExchangeExpectFailed;
        }
        record.expected = result.expected;
        if (!log_.Append(record) && !logFailed_) {
            logFailed_ = true;
            PrintError("the exchange log " + options_.logPath + " cannot be written");
        }
    }
    if (options_.stats) {
        AddToStatistics(statistics_, result);
    }

    bool printed = true;
    if (tap_) {
        printed = Print(TapResultLines(result), tookNs);
        // The warning of an abort goes to standard error as it does without a script.
        if (status == StatusAborted) {
            PrintErr(DescribeExchange(status, session_, settings_, false).err);
        }
    } else {
        const ExchangeOutput output = DescribeExchange(status, session_, settings_, options_.raw);
        printed = Print(output.out, tookNs);
        PrintErr(output.err);
        if (!result.passed && expectation.kind != Expectation::Kind::None && status == StatusOk) {
            PrintErr("Expectation failed: the reply does not match " + result.expected + "\n");
        }
    }
    if (keepResults_) {
        results_.push_back(std::move(result));
    }
    return printed && SendEndSignal == 0;
}

// The exchange through the running Vexal: its reply stands in for the session's transaction
// fields, and its delimiter and receive limit for ours, so that everything after it prints
// and logs as after an exchange of our own. False when the run must stop: the service
// could not take the exchange (its status decides), or a signal came.
bool SendRun::SharedTransaction(const std::string& command, int& status, std::string& reason) {
    ExchangeReply reply;
    std::string error;
    const SharedPort::Result result =
        shared_->Exchange({settings_.COM_PORT, command, options_.untilDelimiter}, reply, error);
    if (result == SharedPort::Result::Interrupted || SendEndSignal != 0) {
        reason = EndedBySignal(SendEndSignal != 0 ? SendEndSignal : SIGINT);
        return false;
    }
    if (result != SharedPort::Result::Answered) {
        PrintError(error);
        exitStatus_ = CombineExitStatus(exitStatus_, result == SharedPort::Result::NoAnswer
                                                         ? ExitVexalNoAnswer
                                                         : ExitCommError);
        reason = error;
        return false;
    }
    if (const int refused = SharedRefusalExitStatus(reply.status); refused != ExitOk) {
        PrintError(reply.message);
        exitStatus_ = CombineExitStatus(exitStatus_, refused);
        reason = reply.message;
        return false;
    }
    FillFromReply(reply, session_, settings_);
    status = reply.responseStatus;
    return true;
}

// Before an exchange: the pause of --interval after the one before, or its time on the
// schedule of --period. False when a signal ended the wait.
bool SendRun::WaitForStart() {
    if (options_.periodMs > 0) {
        const PeriodSchedule::Clock::time_point start =
            schedule_.Next(PeriodSchedule::Clock::now());
        if (!FlushOutput()) {
            return false;
        }
        PauseUntil(start);
    } else if (sent_ && options_.intervalMs > 0) {
        if (!FlushOutput()) {
            return false;
        }
        PauseFor(options_.intervalMs);
    }
    if (SendEndSignal != 0) {
        Stop(EndedBySignal(SendEndSignal));
        return false;
    }
    return true;
}

void SendRun::CutStep(const std::string& command, const Expectation& expectation, int line,
                      const std::string& reason, int status, double seconds) {
    Stop(reason);
    ExchangeResult result;
    result.number = ++number_;
    result.line = line;
    result.command = RenderControlChars(command);
    result.expected = DescribeExpectation(expectation);
    result.status = status;
    result.passed = false;
    result.seconds = seconds;
    result.outcome = ExchangeResult::Outcome::Cut;
    result.reason = reason;
    if (log_.IsOpen()) {
        ExchangeRecord record;
        record.written = std::chrono::system_clock::now();
        record.port = settings_.COM_PORT;
        record.path = portPath_;
        record.command = command;
        record.status = status;
        record.expected = result.expected;
        if (!log_.Append(record) && !logFailed_) {
            logFailed_ = true;
            PrintError("the exchange log " + options_.logPath + " cannot be written");
        }
    }
    // The statistics are of exchanges that ended; this one shows in the reports and the status.
    if (tap_ && !outputFailed_) {
        Print(TapResultLines(result));
    }
    if (keepResults_) {
        results_.push_back(std::move(result));
    }
}
