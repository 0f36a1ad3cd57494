// vexal-send: one framed command and its reply at a time, from the shell, exactly as Vexal's
// terminal screen exchanges them.
#include "send/SendArgs.h"
#include "send/SendExit.h"
#include "send/SendInput.h"
#include "send/SendPort.h"
#include "send/SendReport.h"
#include "send/SendRun.h"
#include "send/SendScript.h"
#include "send/SendSettings.h"
#include "send/SendShared.h"
#include "serial/PortConnection.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Transaction.h"

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<int, 4> kEndSignals = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

// Ends a read that waits for a reply at once (the worker then reports a failed read); the run
// stops before its next exchange and releases the port.
extern "C" void OnEndSignal(int signal) {
    if (SendEndSignal == 0) {
        SendEndSignal = signal;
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
        return WriteAll(STDOUT_FILENO, ListPresentPorts(PortTablePath(), options.check))
                   ? ExitOk
                   : ExitOutputFailed;
    }
    std::vector<ScriptStep> steps;
    if (!options.scriptPath.empty() &&
        !LoadSendScript(options.scriptPath, options.escapes, steps, error)) {
        PrintError(error);
        return ExitBadArguments;
    }
    if (!options.junitPath.empty()) {
        if (const std::string refusal = JunitPathRefusal(options.junitPath); !refusal.empty()) {
            PrintError(refusal);
            return ExitBadArguments;
        }
    }
    SendRun run(options, CurrentSettings, Session);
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
        if (const std::string refusal = CommandRefusal(CurrentSettings, latin1); !refusal.empty()) {
            PrintError(refusal);
            return ExitBadArguments;
        }
    }
    InstallSignalHandlers();
    const PortRelease release;
    std::string message;
    std::string portPath;
    SharedPort shared;
    SharedPortExchange sharedExchange(shared);
    std::string sharedNote;
    const int opened = ReachPort(CurrentSettings, PortTablePath(), options.direct, shared, Session,
                                 portPath, sharedNote, message);
    if (SendEndSignal != 0) {
        return opened;
    }
    if (shared.Connected()) {
        PrintError(sharedNote);
        run.setShared(&sharedExchange);
    }
    run.setPortPath(portPath);
    const std::string timestamp = FormatLogTime(std::chrono::system_clock::now());
    if (opened != ExitOk) {
        // No exchange can run: every report shows the run failed, none is missing.
        PrintError(message);
        run.FailBeforeStart(steps, message, opened);
    } else if (options.scriptPath.empty()) {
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
    if (SendEndSignal != 0) {
        PortRelease::Release();
        std::signal(SendEndSignal, SIG_DFL);
        std::raise(SendEndSignal);
    }
    return status;
}
