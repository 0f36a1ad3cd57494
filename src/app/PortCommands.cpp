#include "app/PortCommands.h"

#include "app/MainWindowAccess.h"
#include "app/WindowOpeners.h"

#include "serial/PortConnection.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/framework/CModelessWindow.h"
#include "ui/framework/UiClock.h"
#include "ui/messages/MessageDialogs.h"

#include <QPushButton>
#include <QWidget>

namespace {

constexpr int kResetPauseMs = 500;

QString PortName() {
    return QString::fromStdString(CurrentSettings.COM_PORT);
}

} // namespace

bool ExitCommand() {
    if (CurrentConfigPath.empty() || CompareTextFiles(CurrentConfigPath, SettingsFilePath)) {
        return true;
    }
    return AskOkCancel(QStringLiteral(": Confirmation"), QString(),
                       QStringLiteral("Settings have been changed."),
                       QStringLiteral("Exit program without saving?"));
}

void TerminalScreenCommand(MainWindowAccess& mainWindow) {
    OpenModeless(*FindWindowOpener(MenuCommand::TerminalScreen), mainWindow);
}

void ScreenButtonCommand(MainWindowAccess& mainWindow) {
    // The button must hold the focus of its window, as a click on it gives it with the press.
    // Whether that window is the active one does not count: the terminal screen is active while
    // the user clicks here, and not every desktop activates a window on a click.
    QPushButton* screenButton = mainWindow.ScreenButton();
    if (screenButton == nullptr || screenButton->window()->focusWidget() != screenButton) {
        return;
    }
    if (!TerminalScreenOpen) {
        TerminalScreenCommand(mainWindow);
        return;
    }
    if (CModelessWindow* window = AsModeless(mainWindow.Window(MenuCommand::TerminalScreen))) {
        window->RequestClose();
    }
    screenButton->setText(QStringLiteral("ON"));
    MainRefreshRequest = true;
}

bool ConnectCommand() {
    const QString port = PortName();
    // A handle left from a port that vanished is released before the port opens again.
    ReopenPort(CurrentSettings, Session);
    if (PortConnected(Session)) {
        ShowTimedInfo(QStringLiteral("Successfully Connected to \"") + port +
                      QStringLiteral("\"."));
        RaiseWindowRefreshRequests();
        return true;
    }
    ShowErrorBox(QStringLiteral(": Error"), QString(),
                 QStringLiteral("  \"") + port + QStringLiteral("\" is not available."),
                 QStringLiteral("Check \"Detailed COM Port List\"."));
    return false;
}

bool DisconnectCommand() {
    if (!Session.connected) {
        return false;
    }
    if (!AskOkCancel(QStringLiteral(": Confirmation"),
                     QStringLiteral("Are you sure you want to disconnect the COM port?"), QString(),
                     QString())) {
        return false;
    }
    ReleasePort(Session);
    ShowTimedInfo(QStringLiteral("\"") + PortName() + QStringLiteral("\" was disconnected."));
    RaiseWindowRefreshRequests();
    return true;
}

bool ResetPortCommand(const std::function<void(const QString& suffix)>& updateTitle) {
    const QString port = PortName();
    if (updateTitle) {
        updateTitle(QStringLiteral("- Resetting Port ..."));
    }
    SleepFixedMs(kResetPauseMs);
    // A failed reset closed the port: the program treats it as disconnected from then on, so
    // every window that shows the port says "-NC" and Connect is offered again.
    if (ResetConnection(CurrentSettings, Session)) {
        RaiseWindowRefreshRequests();
    }
    const bool ok = PortConnected(Session);
    if (updateTitle) {
        updateTitle(QString());
    }
    if (ok) {
        ShowInfoBox(QStringLiteral(": Information"),
                    QStringLiteral("\"") + port +
                        QStringLiteral("\" :  Reset completed successfully."),
                    QString(), QString());
    } else {
        ShowInfoBox(QStringLiteral(": Error"), port + QStringLiteral(":  Reset Failed."), QString(),
                    QString());
    }
    return ok;
}
