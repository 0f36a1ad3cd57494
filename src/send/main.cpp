// vexal-send: one framed command and its reply at a time, from the shell, exactly as Vexal's
// terminal screen exchanges them.
#include "send/SendArgs.h"
#include "send/SendExit.h"
#include "send/SendInput.h"
#include "send/SendOutput.h"
#include "send/SendPort.h"
#include "send/SendReport.h"
#include "send/SendScript.h"
#include "send/SendSettings.h"
#include "send/SendShared.h"
#include "serial/PortConnection.h"
#include "serial/SerialGlobals.h"
#include "settings/AtomicFileWriter.h"
#include "settings/FileBytes.h"
#include "settings/SettingsGlobals.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "terminal/TransactionObserver.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The signal that asked the run to end, 0 while none did.
volatile std::sig_atomic_t EndSignal = 0;

constexpr std::array<int, 4> kEndSignals = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

// Ends a read that waits for a reply at once (the worker then reports a failed read); the run
// stops before its next exchange and releases the port.
extern "C" void OnEndSignal(int signal) {
    if (EndSignal == 0) {
        EndSignal = signal;
    }
    CancelPortRead(Session);
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a wait for standard input ends with EINTR
    for (int signal : kEndSignals) {
        sigaction(signal, &action, nullptr);
    }
}

// The terminal layer's view of a screen, without one: nothing to display. Esc is never held;
// a signal that came before the read could be cancelled counts as Esc, so the wait ends within
// a display pass instead of at the response time-out.
class NoScreen : public TransactionObserver {
public:
    void ShowCommandLine(const std::string&) override {}
    bool EscapeHeld() override { return EndSignal != 0; }
    void ReportLogFull(std::string_view) override {}
    void RefreshLogView() override {}
    void ShowErrorBox(std::string_view, std::string_view, std::string_view) override {}
};

void PrintError(const std::string& text) {
    WriteAll(STDERR_FILENO, "vexal-send: " + text + "\n");
}

// The port is released on every way out: the worker is ended first, then the port closed.
class PortRelease {
public:
    PortRelease() = default;
    PortRelease(const PortRelease&) = delete;
    PortRelease& operator=(const PortRelease&) = delete;
    ~PortRelease() { Release(); }
    static void Release() {
        ResetTransactionState();
        ReleasePort(Session);
    }
};

// A command (Latin-1, escapes decoded) whose frame no write would send is refused before
// anything goes to the port (the terminal screen would send nothing and wait for a reply in vain).
bool CommandFits(const std::string& latin1) {
    if (FrameFitsOneWrite(FrameCommand(CurrentSettings, latin1))) {
        return true;
    }
    PrintError("a command of " + std::to_string(latin1.size()) +
               " bytes is not sent: its frame would exceed " + std::to_string(kMaxWriteBytes) +
               " bytes");
    return false;
}

// Sleeps ms milliseconds; a signal that ends the run cuts the sleep short.
void PauseFor(long long ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (EndSignal == 0 && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

constexpr std::size_t kMaxScriptBytes = 16u << 20;

// A run: the exchanges of the commands or the script, their results, the log and the reports.
class SendRun {
public:
    explicit SendRun(const SendOptions& options) : options_(options) {
        tap_ = !options.scriptPath.empty();
        keepResults_ = !options.junitPath.empty();
        if (options.expectGiven) {
            std::string unused;
            MakeRegexExpectation(Utf8ToLatin1(options.expect), commandExpectation_, unused);
        }
    }

    ExchangeLog& log() { return log_; }
    void setPortPath(std::string path) { portPath_ = std::move(path); }
    // The exchanges go through the running Vexal that holds the port.
    void setShared(SharedPort* shared) { shared_ = shared; }
    int exitStatus() const { return exitStatus_; }

    // The commands of the command line or of standard input; false when the run must stop.
    bool RunCommands() {
        if (options_.commandsGiven) {
            return RepeatCommands(options_.commands);
        }
        LineReader input(STDIN_FILENO);
        std::vector<std::string> lines;
        std::string line;
        while (EndSignal == 0) {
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

    bool RunScript(const std::vector<ScriptStep>& steps) {
        if (tap_ && !Print(STDOUT_FILENO, "TAP version 13\n")) {
            return false;
        }
        for (long long round = 0; round < options_.repeat; ++round) {
            if (!Steps(steps)) {
                return false;
            }
        }
        return true;
    }

    // The reports at the end of the run, also when a signal ended it.
    void Finish(const std::string& suite, const std::string& timestamp) {
        if (tap_ && !outputFailed_) {
            Print(STDOUT_FILENO, TapPlanLine(number_));
        }
        // Records missing from the log fail the run as missing results do.
        if (logFailed_) {
            exitStatus_ = CombineExitStatus(exitStatus_, ExitOutputFailed);
        }
        if (!options_.junitPath.empty() &&
            !WriteFileAtomically(options_.junitPath, JunitDocument(results_, suite, timestamp))) {
            PrintError("the JUnit file " + options_.junitPath + " cannot be written");
            exitStatus_ = CombineExitStatus(exitStatus_, ExitOutputFailed);
        }
        if (options_.stats) {
            WriteAll(STDERR_FILENO, StatisticsText(statistics_));
        }
    }

private:
    bool RepeatCommands(const std::vector<std::string>& commands) {
        for (long long round = 0; round < options_.repeat; ++round) {
            for (const std::string& command : commands) {
                if (!Command(command)) {
                    return false;
                }
            }
        }
        return true;
    }

    bool Command(const std::string& command) {
        std::string latin1 = Utf8ToLatin1(command);
        if (options_.escapes) {
            std::string decoded;
            std::string reason;
            if (!DecodeEscapes(latin1, decoded, reason)) {
                // Caught before anything was sent for command arguments; a line of standard
                // input is refused when it comes.
                PrintError("\"" + command + "\": " + reason);
                exitStatus_ = CombineExitStatus(exitStatus_, ExitBadArguments);
                return EndSignal == 0;
            }
            latin1 = std::move(decoded);
        }
        return Exchange(latin1, commandExpectation_, 0);
    }

    bool Steps(const std::vector<ScriptStep>& steps) {
        for (const ScriptStep& step : steps) {
            if (EndSignal != 0) {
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
        return EndSignal == 0;
    }

    bool Print(int fd, const std::string& text) {
        if (WriteAll(fd, text)) {
            return true;
        }
        if (EndSignal == 0) {
            PrintError("standard output cannot be written");
        }
        outputFailed_ = true;
        exitStatus_ = ExitOutputFailed;
        return false;
    }

    // One exchange of command (Latin-1); false when the run must stop.
    bool Exchange(const std::string& command, const Expectation& expectation, int line) {
        if (EndSignal != 0) {
            return false;
        }
        // As on the terminal screen: an empty command is sent only with ENBL_NULL "ON".
        if (command.empty() && CurrentSettings.ENBL_NULL != "ON") {
            return true;
        }
        if (!CommandFits(command)) {
            exitStatus_ = CombineExitStatus(exitStatus_, ExitBadArguments);
            return true;
        }
        if (sent_ && options_.intervalMs > 0) {
            PauseFor(options_.intervalMs);
            if (EndSignal != 0) {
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
        } else {
            Session.commandText = command;
            status = RunTransaction(&screen_, Session, CurrentSettings,
                                    TransactionMode{options_.untilDelimiter});
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (EndSignal != 0) {
            return false; // the run ends by the signal; this exchange was cut short by it
        }

        ExchangeResult result;
        result.number = ++number_;
        result.line = line;
        result.command = RenderControlChars(command);
        if (status == StatusOk || status == StatusOverflow) {
            result.reply = RenderReplyText(Session.replyText, CurrentSettings.DELIMITER);
        }
        result.expected = DescribeExpectation(expectation);
        result.status = status;
        result.passed = MeetsExpectation(expectation, status, result.reply);
        result.seconds = took.count();
        result.roundTripUs = ReplyRoundTripUs(Session, status);
        const int exchangeExit = expectation.kind == Expectation::Kind::None
                                     ? ExitStatusOfResponse(status)
                                     : (result.passed ? ExitOk : ExitExpectFailed);
        exitStatus_ = CombineExitStatus(exitStatus_, exchangeExit);

        if (log_.IsOpen()) {
            ExchangeRecord record =
                RecordExchange(Session, CurrentSettings, command, status, portPath_);
            if (!result.passed && status == StatusOk) {
                record.status = kExchangeExpectFailed;
            }
            record.expected = result.expected;
            if (!log_.Append(record) && !logFailed_) {
                logFailed_ = true;
                PrintError("the exchange log " + options_.logPath + " cannot be written");
            }
        }
        AddToStatistics(statistics_, result);

        bool printed = true;
        if (tap_) {
            printed = Print(STDOUT_FILENO, TapResultLines(result));
        } else {
            const ExchangeOutput output =
                DescribeExchange(status, Session, CurrentSettings, options_.raw);
            printed = Print(STDOUT_FILENO, output.out);
            WriteAll(STDERR_FILENO, output.err);
            if (!result.passed && expectation.kind != Expectation::Kind::None &&
                status == StatusOk) {
                WriteAll(STDERR_FILENO,
                         "Expectation failed: the reply does not match " + result.expected + "\n");
            }
        }
        if (keepResults_) {
            results_.push_back(std::move(result));
        }
        return printed && EndSignal == 0;
    }

    // The exchange through the running Vexal: its reply stands in for the session's transaction
    // fields, and its delimiter and receive limit for ours, so that everything after it prints
    // and logs as after an exchange of our own. False when the run must stop: the service
    // could not take the exchange (its status decides), or a signal came.
    bool SharedTransaction(const std::string& command, int& status) {
        ExchangeReply reply;
        std::string error;
        const SharedPort::Result result =
            shared_->Exchange({CurrentSettings.COM_PORT, command, options_.untilDelimiter}, reply,
                              error, SharedAnswerLimit(CurrentSettings));
        if (result == SharedPort::Result::Interrupted || EndSignal != 0) {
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
        FillFromReply(reply, Session, CurrentSettings);
        status = reply.responseStatus;
        return true;
    }

    const SendOptions& options_;
    SharedPort* shared_ = nullptr;
    NoScreen screen_;
    ExchangeLog log_;
    std::string portPath_;
    Expectation commandExpectation_;
    bool tap_ = false;
    bool keepResults_ = false;
    bool sent_ = false;
    bool outputFailed_ = false;
    bool logFailed_ = false;
    int number_ = 0;
    int exitStatus_ = ExitOk;
    std::vector<ExchangeResult> results_;
    RunStatistics statistics_;
};

// The script of --script, read and parsed before the port is opened: a fault sends nothing.
bool LoadScript(const SendOptions& options, std::vector<ScriptStep>& steps) {
    std::string bytes;
    const FileReadStatus read = ReadFileBytes(options.scriptPath, bytes, kMaxScriptBytes);
    if (read != FileReadStatus::Ok) {
        PrintError(read == FileReadStatus::TooLarge
                       ? options.scriptPath + ": a script has at most 16 MiB"
                       : "cannot read the script " + options.scriptPath);
        return false;
    }
    std::string error;
    if (!ParseSendScript(Utf8ToLatin1(bytes), options.escapes, steps, error)) {
        PrintError(options.scriptPath + ": " + error);
        return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    SendOptions options;
    std::string error;
    if (!ParseSendArgs(argc, argv, options, error)) {
        PrintError(error);
        PrintError("try vexal-send --help");
        return ExitBadArguments;
    }
    if (options.help) {
        return WriteAll(STDOUT_FILENO, SendHelpText()) ? ExitOk : ExitOutputFailed;
    }
    if (options.version) {
        return WriteAll(STDOUT_FILENO, SendVersionText()) ? ExitOk : ExitOutputFailed;
    }
    if (options.list) {
        return WriteAll(STDOUT_FILENO, ListPresentPorts(PortTablePath())) ? ExitOk
                                                                          : ExitOutputFailed;
    }
    std::vector<ScriptStep> steps;
    if (!options.scriptPath.empty() && !LoadScript(options, steps)) {
        return ExitBadArguments;
    }
    SendRun run(options);
    if (!options.logPath.empty() && !run.log().Open(options.logPath, error)) {
        PrintError(error);
        return ExitBadArguments;
    }

    const std::string settingsPath =
        options.configPath.empty() ? WorkingCopyPath() : options.configPath;
    std::string note;
    CurrentSettings = LoadSettingsReadOnly(settingsPath, note);
    if (!note.empty()) {
        PrintError(note);
    }
    if (!options.port.empty()) {
        CurrentSettings.COM_PORT = options.port;
    }

    // Commands given as arguments are all checked before the port is opened: nothing is sent
    // when one of them cannot be.
    for (const std::string& command : options.commands) {
        std::string latin1 = Utf8ToLatin1(command);
        if (options.escapes) {
            std::string decoded;
            if (!DecodeEscapes(latin1, decoded, error)) {
                PrintError("\"" + command + "\": " + error);
                return ExitBadArguments;
            }
            latin1 = std::move(decoded);
        }
        if (!CommandFits(latin1)) {
            return ExitBadArguments;
        }
    }
    InstallSignalHandlers();
    const PortRelease release;
    std::string message;
    std::string portPath;
    SharedPort shared;
    std::string sharedNote;
    const int opened = ReachPort(CurrentSettings, PortTablePath(), options.direct, shared, Session,
                                 portPath, sharedNote, message);
    if (EndSignal != 0) {
        return opened;
    }
    if (opened != ExitOk) {
        PrintError(message);
        return opened;
    }
    if (shared.Connected()) {
        PrintError(sharedNote);
        run.setShared(&shared);
    }
    run.setPortPath(portPath);

    const std::string timestamp = FormatLogTime(std::chrono::system_clock::now());
    if (options.scriptPath.empty()) {
        run.RunCommands();
    } else {
        run.RunScript(steps);
    }
    const std::string suite = options.scriptPath.empty()
                                  ? std::string("vexal-send")
                                  : std::filesystem::path(options.scriptPath).filename().string();
    run.Finish(suite, timestamp);
    return run.exitStatus();
}

} // namespace

int main(int argc, char** argv) {
    const int status = Run(argc, argv);
    // Run has released the port; a signal that ended it now ends the process, as the caller
    // expects of a program stopped by SIGINT or SIGTERM.
    if (EndSignal != 0) {
        PortRelease::Release();
        std::signal(EndSignal, SIG_DFL);
        std::raise(EndSignal);
    }
    return status;
}
