// vexal-send: one framed command and its reply at a time, from the shell, exactly as Vexal's
// terminal screen exchanges them.
#include "send/SendArgs.h"
#include "send/SendExit.h"
#include "send/SendInput.h"
#include "send/SendOutput.h"
#include "send/SendPort.h"
#include "send/SendSettings.h"
#include "serial/PortConnection.h"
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
        ReleasePort(Session);
    }
};

// One exchange of command; its exit status, or -1 when output could not be written.
int Exchange(const std::string& command, bool raw, NoScreen& screen) {
    const std::string latin1 = Utf8ToLatin1(command);
    // As on the terminal screen: an empty command is sent only with ENBL_NULL "ON".
    if (latin1.empty() && CurrentSettings.ENBL_NULL != "ON") {
        return ExitOk;
    }
    Session.commandText = latin1;
    const int status = RunTransaction(&screen, Session, CurrentSettings);
    if (EndSignal != 0) {
        return ExitOk; // the run ends by the signal; this exchange was cut short by it
    }
    const ExchangeOutput output = DescribeExchange(status, Session, CurrentSettings, raw);
    if (!WriteAll(STDOUT_FILENO, output.out)) {
        return -1;
    }
    WriteAll(STDERR_FILENO, output.err);
    return output.exitStatus;
}

int RunCommands(const SendOptions& options) {
    NoScreen screen;
    int exitStatus = ExitOk;
    const auto run = [&](const std::string& command) {
        if (EndSignal != 0) {
            return false;
        }
        const int status = Exchange(command, options.raw, screen);
        if (status < 0) {
            if (EndSignal == 0) {
                PrintError("standard output cannot be written");
            }
            exitStatus = ExitOutputFailed;
            return false;
        }
        exitStatus = CombineExitStatus(exitStatus, status);
        return EndSignal == 0;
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
    if (opened != ExitOk) {
        PrintError(message);
        return opened;
    }
    return RunCommands(options);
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
