/*
 * Reads the arguments, answers help and version on the terminal, and otherwise shows the monitor
 * window and runs the Qt event loop. Bad arguments or a log that cannot be opened end it with
 * status 2 before Qt is set up.
 */
#include "monitor/MonitorWindow.h"
#include "monitor/core/MonitorArgs.h"
#include "monitor/core/MonitorSettings.h"
#include "terminal/ExchangeLog.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    MonitorOptions options;
    std::string error;
    if (!ParseMonitorArgs(argc, argv, options, error)) {
        std::fprintf(stderr, "vexal-monitor: %s\nvexal-monitor: try vexal-monitor --help\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        // Status 1 tells a calling script that the help text could not be written.
        return std::fputs(MonitorHelpText().c_str(), stdout) >= 0 ? 0 : 1;
    }
    if (options.version) {
        std::printf("vexal-monitor %s\n", VEXAL_VERSION);
        return 0;
    }
    if (!options.log.empty()) {
        // Refused before any window: a session meant to be kept must not run unkept.
        ExchangeLog log;
        // Opened only as a trial; this object is gone before the window is made, which gets the
        // path through options.
        if (!log.Open(options.log, error)) {
            std::fprintf(stderr, "vexal-monitor: %s\n", error.c_str());
            return 2;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vexal-monitor"));
    QApplication::setDesktopFileName(QStringLiteral("vexal-monitor"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vexal")));
    MonitorWindow window(options, MonitorSettingsPath());
    window.show();
    return QApplication::exec();
}
