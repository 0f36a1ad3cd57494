// Vexal: a desktop terminal for one serial port.
#include "app/CVexalApp.h"
#include "app/StartupArgs.h"
#include "terminal/TerminalGlobals.h"
#include "ui/framework/WindowSystemSetup.h"

#include <cstdio>
#include <string>

#ifndef VEXAL_VERSION
#define VEXAL_VERSION "unknown"
#endif

namespace {

// Help and version go to standard output; a failed write (a closed pipe, a full disk) is an error.
int PrintAndExit(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    return written && std::fflush(stdout) == 0 ? kExitOptionPrinted : kExitOutputFailed;
}

} // namespace

int main(int argc, char** argv) {
    // The command line is read before anything else: help, the version and a refused option
    // need no display and touch neither the settings folder nor the lock.
    const StartupArguments arguments = ReadStartupArguments(argc, argv);
    switch (arguments.action) {
    case StartupAction::ShowHelp:
        return PrintAndExit(UsageText());
    case StartupAction::ShowVersion:
        return PrintAndExit(VersionText(VEXAL_VERSION));
    case StartupAction::RefuseOption:
        std::fputs(arguments.error.empty() ? RefusedOptionText(arguments.option).c_str()
                                           : arguments.error.c_str(),
                   stderr);
        return kExitUsage;
    case StartupAction::Run:
        break;
    }
    // The exchange log is opened before any window: a file that cannot be had ends the start.
    if (!arguments.exchangeLogPath.empty()) {
        std::string error;
        if (!ScreenExchangeLog.Open(arguments.exchangeLogPath, error)) {
            std::fputs(("vexal: " + error + "\n").c_str(), stderr);
            return kExitUsage;
        }
    }
    // Qt sees the program name only, so a file argument is never taken for one of its options.
    int qtArgc = argc > 0 ? 1 : 0;
    PrepareWindowSystem();
    CVexalApp app(qtArgc, argv);
    return app.InitInstance(arguments.commandLine);
}
