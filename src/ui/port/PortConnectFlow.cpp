/*
 * Switches the connection to a chosen port and judges the outcome by the state of Session
 * afterwards. COM_PORT is stored only after success, so on failure CurrentSettings is what the
 * fallback reopens from.
 */
#include "ui/port/PortConnectFlow.h"

#include "serial/PortConnection.h"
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
    // Must be read before SwitchPort changes Session; the failure path compares against it.
    const bool wasConnected = PortConnected(Session);
    if (steps.showConnecting) {
        steps.showConnecting();
    }
    SleepFixedMs(kConnectPauseMs);

    const QString name = QString::fromStdString(port);
    SwitchPort(CurrentSettings, port, Session);
    if (PortConnected(Session)) {
        if (steps.showConnected) {
            steps.showConnected();
        }
        ShowInfoBox(QStringLiteral(": Information"),
                    QStringLiteral("Successfully connected to  \"") + name + QStringLiteral("\""),
                    QString(), QString());
        ReportSettingWrite(SetChoice(&SettingsRecord::COM_PORT, port));
        RaisePortViewRefreshRequests();
        return true;
    }
    ShowErrorBox(QStringLiteral(": Error"), QString(),
                 QStringLiteral("Failed to connect to \"") + name + QStringLiteral("\"."),
                 QStringLiteral("Check \"Detailed COM Port List\"."));
    ReopenPort(CurrentSettings, Session);
    // If a port was open and the fallback fails, true against false raises the refresh; if none
    // was open before or after, nothing changed and no window is asked.
    if (PortConnected(Session) != wasConnected) {
        // The previous port could not be reopened: every window that shows the port says so.
        RaiseWindowRefreshRequests();
    }
    return false;
}
