/*
 * Runs a simulated serial device as a child process and makes the process-wide settings and
 * session point at it, so that window tests have a port to talk to. Start has to succeed before
 * Connect, because it fills the port table path, the port list and COM_PORT that ConnectPort works
 * from. Stop undoes the connection and also runs from the destructor.
 */
#include "ScreenTestDevice.h"

#include "UiTestSupport.h"

#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "ui/terminal/KeyStateTracker.h"
#include "ui/terminal/TerminalScreenGlobals.h"

ScreenTestDevice::~ScreenTestDevice() {
    Stop();
}

bool ScreenTestDevice::Start(const QStringList& options) {
    folder_ = std::make_unique<TempFolder>();
    const std::string table = folder_->file("ports.conf");
    std::vector<std::string> args = {"--link", folder_->file("ttyV"),     "--table", table,
                                     "--com",  std::to_string(kComNumber)};
    for (const QString& option : options) {
        args.push_back(option.toStdString());
    }
    if (!process_.start(args)) {
        error_ = QString::fromStdString(process_.error());
        return false;
    }
    // The globals are changed only once the process has started, so a failed Start leaves them as
    // they were. The one port listed is COM7, the number also passed to --com.
    PortRoots.portTablePath = table;
    Session.portCount = 1;
    Session.portNames[0] = PortName().toStdString();
    CurrentSettings.COM_PORT = PortName().toStdString();
    return true;
}

bool ScreenTestDevice::Connect() {
    if (!ConnectPort(CurrentSettings, Session)) {
        error_ = QStringLiteral("ConnectPort failed");
        return false;
    }
    Session.connected = true;
    return true;
}

bool ScreenTestDevice::Running() const {
    return process_.running();
}

void ScreenTestDevice::Stop() {
    // The port is closed while the device still runs at the other end. The folder goes last,
    // because the process was given paths inside it.
    ClosePort(Session);
    Session.connected = false;
    process_.stop();
    folder_.reset();
}

SettingsRecord ScreenTestSettings() {
    SettingsRecord settings = DefaultSettingsRecord();
    settings.COM_BPS = "115200";
    settings.COM_BUF = "6K";
    return settings;
}

void ResetScreenTestState() {
    ResetWindowState(ScreenTestSettings());
    DisplayScalePercent = 100;
}
