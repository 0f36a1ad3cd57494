#include "ui/port/PortConnectFlow.h"

#include "serial/PortWindowRules.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingChoice.h"
#include "settings/SettingsGlobals.h"
#include "state/NoticeFlags.h"
#include "ui/framework/UiClock.h"
#include "ui/framework/WaitCursor.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/messages/SettingsWriteReport.h"

namespace {

constexpr int kConnectPauseMs = 500;

} // namespace

bool ConnectChosenPort(const std::string& port, const PortConnectSteps& steps) {
    const WaitCursorSpan wait;
    const std::string previous = CurrentSettings.COM_PORT;
    const bool wasConnected = Session.connected;
    if (steps.showConnecting) {
        steps.showConnecting();
    }
    SleepFixedMs(kConnectPauseMs);
    ClosePort(Session);

    SettingsRecord chosen = CurrentSettings;
    chosen.COM_PORT = port;
    const QString name = QString::fromStdString(port);
    if (ConnectPort(chosen, Session)) {
        Session.connected = true;
        CurrentSettings = chosen;
        if (steps.showConnected) {
            steps.showConnected();
        }
        ShowInfoBox(QStringLiteral(": Information"),
                    QStringLiteral("Successfully connected to  \"") + name + QStringLiteral("\""),
                    QString(), QString());
        ReportSettingWrite(SetChoice(&SettingsRecord::COM_PORT, port));
        PortNumberRefreshRequest = true;
        MainRefreshRequest = true;
        PortDetailsRefreshRequest = true;
        TerminalRefreshRequest = true;
        CommandFormatRefreshRequest = true;
        return true;
    }
    ShowErrorBox(QStringLiteral(": Error"), QString(),
                 QStringLiteral("Failed to connect to \"") + name + QStringLiteral("\"."),
                 QStringLiteral("Check \"Detailed COM Port List\"."));
    CurrentSettings.COM_PORT = previous;
    Session.connected = ConnectPort(CurrentSettings, Session);
    if (Session.connected != wasConnected) {
        // The previous port could not be reopened: every window that shows the port says so.
        RaiseWindowRefreshRequests();
    }
    return false;
}
