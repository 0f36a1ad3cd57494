// vexal-send: one framed command and its reply at a time, from the shell, exactly as Vexal's
// terminal screen exchanges them.
#include "app/UserFolders.h"
#include "send/SendArgs.h"
#include "send/SendExit.h"
#include "send/SendInput.h"
#include "send/SendOutput.h"
#include "send/SendPort.h"
#include "send/SendSettings.h"
#include "send/SendShared.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "terminal/TransactionObserver.h"

#include <array>
#include <csignal>
#include <string>
#include <unistd.h>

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
        ClosePort(Session);
        Session.connected = false;
    }
};

// How one exchange ended for the run: its exit status, and whether the run stops here (output
// that cannot be written, a running Vexal that cannot take the exchange).
struct ExchangeEnd {
    int exitStatus = ExitOk;
    bool stop = false;
};

// The exchanges go through the running Vexal's service while `shared` is set.
struct ExchangeWay {
    NoScreen screen;
    SharedPort* shared = nullptr;
};

// Through the running Vexal: the fields and settings its reply gives stand in for ours.
ExchangeEnd SharedExchange(const std::string& latin1, bool raw, SharedPort& shared) {
    ExchangeReply reply;
    std::string error;
    const SharedPort::Result result =
        shared.Exchange({CurrentSettings.COM_PORT, latin1}, reply, error);
    if (result == SharedPort::Result::Interrupted || EndSignal != 0) {
        return {ExitOk, true};
    }
    if (result == SharedPort::Result::Failed) {
        PrintError(error);
        return {ExitCommError, true};
    }
    if (const int refused = SharedRefusalExitStatus(reply.status); refused != ExitOk) {
        PrintError(reply.message);
        return {refused, true};
    }
    static PortSession fields;
    SettingsRecord settings = CurrentSettings;
    FillFromReply(reply, fields, settings);
    const ExchangeOutput output = DescribeExchange(reply.responseStatus, fields, settings, raw);
    if (!WriteAll(STDOUT_FILENO, output.out)) {
        return {-1, true};
    }
    WriteAll(STDERR_FILENO, output.err);
    return {output.exitStatus, false};
}

// One exchange of command; exit status -1 when output could not be written.
ExchangeEnd Exchange(const std::string& command, bool raw, ExchangeWay& way) {
    const std::string latin1 = Utf8ToLatin1(command);
    // As on the terminal screen: an empty command is sent only with ENBL_NULL "ON".
    if (latin1.empty() && CurrentSettings.ENBL_NULL != "ON") {
        return {};
    }
    if (way.shared != nullptr) {
        return SharedExchange(latin1, raw, *way.shared);
    }
    Session.commandText = latin1;
    const int status = RunTransaction(&way.screen, Session, CurrentSettings);
    if (EndSignal != 0) {
        return {}; // the run ends by the signal; this exchange was cut short by it
    }
    const ExchangeOutput output = DescribeExchange(status, Session, CurrentSettings, raw);
    if (!WriteAll(STDOUT_FILENO, output.out)) {
        return {-1, true};
    }
    WriteAll(STDERR_FILENO, output.err);
    return {output.exitStatus, false};
}

int RunCommands(const SendOptions& options, SharedPort* shared) {
    ExchangeWay way;
    way.shared = shared;
    int exitStatus = ExitOk;
    const auto run = [&](const std::string& command) {
        if (EndSignal != 0) {
            return false;
        }
        const ExchangeEnd end = Exchange(command, options.raw, way);
        if (end.exitStatus < 0) {
            if (EndSignal == 0) {
                PrintError("standard output cannot be written");
            }
            exitStatus = ExitOutputFailed;
            return false;
        }
        exitStatus = CombineExitStatus(exitStatus, end.exitStatus);
        return !end.stop && EndSignal == 0;
    };
    if (options.commandsGiven) {
        for (const std::string& command : options.commands) {
            if (!run(command)) {
                break;
            }
        }
        return exitStatus;
    }
    LineReader input(STDIN_FILENO);
    std::string line;
    while (EndSignal == 0) {
        const LineReader::Result result = input.Next(line);
        if (result == LineReader::Result::Interrupted) {
            continue;
        }
        if (result != LineReader::Result::Line || !run(line)) {
            break;
        }
    }
    return exitStatus;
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

    InstallSignalHandlers();
    const PortRelease release;
    std::string message;
    const int opened = OpenSendPort(CurrentSettings, PortTablePath(), Session, message);
    if (opened == ExitPortInUse && !options.direct) {
        // Held by the running Vexal of this user: its exchange service runs our exchanges.
        SharedPort shared;
        std::string reason;
        if (shared.Connect(LockFolderPath(), reason)) {
            PrintError(CurrentSettings.COM_PORT +
                       " is held by the running Vexal: the exchanges go through it");
            return RunCommands(options, &shared);
        }
    }
    if (opened != ExitOk) {
        PrintError(message);
        return opened;
    }
    Session.connected = true;
    return RunCommands(options, nullptr);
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
