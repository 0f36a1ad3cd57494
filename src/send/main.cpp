// vexal-send: one framed command and its reply at a time, from the shell, exactly as Vexal's
// terminal screen exchanges them.
#include "send/SendArgs.h"
#include "send/SendExit.h"
#include "send/SendInput.h"
#include "send/SendPort.h"
#include "send/SendPorts.h"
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

void PrintError(const std::string& text) {
    WriteAll(STDERR_FILENO, "vexal-send: " + text + "\n");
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
        return WriteAll(STDOUT_FILENO, ListPresentPorts(PortTablePath(), {}, options.check))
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
    // A log that cannot be opened is refused before the settings are read and anything sent.
    if (!options.logPath.empty()) {
        ExchangeLog log;
        if (!log.Open(options.logPath, error)) {
            PrintError(error);
            return ExitBadArguments;
        }
    }

    const std::string settingsPath =
        options.configPath.empty() ? WorkingCopyPath() : options.configPath;
    std::string note;
    CurrentSettings = LoadSettingsReadOnly(settingsPath, note);
    if (!note.empty()) {
        PrintError(note);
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
    return RunOnPorts(options, steps, CurrentSettings, SendPlaces{PortTablePath()});
}

} // namespace

int main(int argc, char** argv) {
    const int status = Run(argc, argv);
    // Run has released the port; a signal that ended it now ends the process, as the caller
    // expects of a program stopped by SIGINT or SIGTERM.
    if (SendEndSignal != 0) {
        std::signal(SendEndSignal, SIG_DFL);
        std::raise(SendEndSignal);
    }
    return status;
}
