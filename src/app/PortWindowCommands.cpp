/*
 * Creates the Port menu's windows, storing each in the caller's QPointer before showing it. The
 * first two are guarded by their open flags and placed only once shown; the settings window passes
 * no flag, so nothing stops a second one.
 */
#include "app/PortWindowCommands.h"

#include "app/PortCommands.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/port/CPortDetails.h"
#include "ui/port/CPortNum.h"
#include "ui/port/CPortSettings.h"

void PortNumberCommand(const QWidget* mainWindow, QPointer<QWidget>& window) {
    if (!PortNumberOpen) {
        auto* opened = new CPortNum;
        window = opened;
        opened->ShowModeless(&PortNumberOpen);
        if (mainWindow != nullptr) {
            PlaceBelowMainWindow(mainWindow, opened);
        }
    }
    MainRefreshRequest = true;
}

void PortDetailsCommand(const QWidget* mainWindow, QPointer<QWidget>& window) {
    // Tested before the open flag, so the message appears even while the list is open.
    if (TooManyPorts) {
        ShowInfoBox(QStringLiteral(": Information"), QString(),
                    QStringLiteral("Too many COM ports to display in the detailed list. "),
                    QStringLiteral("Select a COM port from the \"COM Port Number\" dialog."));
        return;
    }
    if (PortDetailsOpen) {
        return;
    }
    auto* opened = new CPortDetails;
    window = opened;
    // A close request left over from earlier would otherwise close the new window at its first
    // tick.
    PortDetailsCloseRequest = false;
    opened->ShowModeless(&PortDetailsOpen);
    if (mainWindow != nullptr) {
        PlaceRightOfMainWindow(mainWindow, opened);
    }
}

void PortSettingsCommand(QPointer<QWidget>& window) {
    auto* opened = new CPortSettings;
    window = opened;
    opened->ShowModeless();
}
