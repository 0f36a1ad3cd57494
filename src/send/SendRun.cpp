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
#include <sys/eventfd.h>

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
    : options_(options), settings_(settings), session_(session), streams_(streams) {
    tap_ = !options.scriptPath.empty();
    keepResults_ = !options.junitPath.empty();
    if (options.expectGiven) {
        std::string unused;
        MakeRegexExpectation(Utf8ToLatin1(options.expect), commandExpectation_, unused);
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
    if (tap_ && shape_.name.empty() && !Print("TAP version 13\n")) {
        return false;
    }
    for (long long round = 0; round < options_.repeat; ++round) {
        if (!Steps(steps)) {
            return false;
        }
    }
    return true;
}

void SendRun::Finish(const std::string& suite, const std::string& timestamp) {
    if (tap_ && !outputFailed_) {
        Print(TapPlanLine(number_));
    }
    // Records missing from the log fail the run as missing results do.
    if (logFailed_) {
        exitStatus_ = CombineExitStatus(exitStatus_, ExitOutputFailed);
    }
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

bool SendRun::Print(const std::string& text) {
    if (!shape_.name.empty() && tap_) {
        tapSubtest_ += IndentEachLine(text);
        return true;
    }
    if (Write(streams_.out, text)) {
        return true;
    }
    if (SendEndSignal == 0) {
        PrintError("standard output cannot be written");
    }
    outputFailed_ = true;
    exitStatus_ = ExitOutputFailed;
    return false;
}

void SendRun::PrintError(const std::string& text) {
    if (shape_.name.empty()) {
        WriteAll(streams_.err, "vexal-send: " + text + "\n");
    } else {
        const std::lock_guard<std::mutex> lock(*shape_.outputLock);
        WriteAll(streams_.err, "vexal-send: " + shape_.name + ": " + text + "\n");
    }
}

void SendRun::PrintErr(const std::string& text) {
    Write(streams_.err, text);
}

bool SendRun::Write(int fd, const std::string& text) {
    if (shape_.name.empty()) {
        return WriteAll(fd, text);
    }
    const std::string named = NameEachLine(text, shape_.name + ": ");
    const std::lock_guard<std::mutex> lock(*shape_.outputLock);
    return WriteAll(fd, named);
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
    if (sent_ && options_.intervalMs > 0) {
        PauseFor(options_.intervalMs);
        if (SendEndSignal != 0) {
            return false;
        }
    }
    sent_ = true;
    const auto started = std::chrono::steady_clock::now();
    int status = StatusCommError;
    if (shared_ != nullptr) {
        if (!SharedTransaction(command, status)) {
            return false;
        }
    } else if (options_.untilDelimiter || ownThreadWaits_) {
        // A signal that came before the cancel request was cleared ends the run here; one
        // that comes after it ends the read.
        ClearPortCancel(session_);
        if (SendEndSignal != 0) {
            return false;
        }
        status = ExchangeOnThisThread(session_, settings_, command,
                                      ExchangeWaits{options_.untilDelimiter}, buffers_);
    } else {
        session_.commandText = command;
        status =
            RunTransaction(&Screen, session_, settings_, TransactionMode{options_.untilDelimiter});
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (SendEndSignal != 0) {
        return false; // the run ends by the signal; this exchange was cut short by it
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
    result.seconds = took.count();
    result.roundTripUs = ReplyRoundTripUs(session_, status);
    const int exchangeExit = expectation.kind == Expectation::Kind::None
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
        printed = Print(TapResultLines(result));
    } else {
        const ExchangeOutput output = DescribeExchange(status, session_, settings_, options_.raw);
        printed = Print(output.out);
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
bool SendRun::SharedTransaction(const std::string& command, int& status) {
    ExchangeReply reply;
    std::string error;
    const SharedPort::Result result =
        shared_->Exchange({settings_.COM_PORT, command, options_.untilDelimiter}, reply, error);
    if (result == SharedPort::Result::Interrupted || SendEndSignal != 0) {
        return false;
    }
    if (result != SharedPort::Result::Answered) {
        PrintError(error);
        exitStatus_ = CombineExitStatus(exitStatus_, result == SharedPort::Result::NoAnswer
                                                         ? ExitVexalNoAnswer
                                                         : ExitCommError);
        return false;
    }
    if (const int refused = SharedRefusalExitStatus(reply.status); refused != ExitOk) {
        PrintError(reply.message);
        exitStatus_ = CombineExitStatus(exitStatus_, refused);
        return false;
    }
    FillFromReply(reply, session_, settings_);
    status = reply.responseStatus;
    return true;
}
