/*
 * Opens the tool windows from one table, in which a row holds a window's open flag, place, factory
 * and hooks. A menu command is looked up with FindWindowOpener and its row passed to OpenModeless,
 * which makes, shows and places the window. The pointer is kept in the main window's slot for that
 * command, while the open flag decides whether another window may be made.
 */
#include "app/WindowOpeners.h"

#include "app/MainWindowAccess.h"

#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/fkey/CSetMem.h"
#include "ui/framework/CModelessWindow.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/option/CCommandFormat.h"
#include "ui/option/CMainOption.h"
#include "ui/option/CScreenOption.h"
#include "ui/port/CPortDetails.h"
#include "ui/port/CPortNum.h"
#include "ui/port/CPortSettings.h"
#include "ui/terminal/CTerminalScreen.h"

#include <QPushButton>

#include <algorithm>

namespace {

// Gives each default-constructible window class a plain function that a table row can point to.
template <class W> CModelessWindow* Make() {
    return new W;
}

CModelessWindow* MakeTerminalScreen() {
    return new CTerminalScreen(CurrentSettings, Session);
}

// The detailed list has 30 rows; with more ports present the COM port number window is the
// way to choose.
bool TooManyPortsForTheList() {
    if (!TooManyPorts) {
        return false;
    }
    ShowInfoBox(QStringLiteral(": Information"), QString(),
                QStringLiteral("Too many COM ports to display in the detailed list. "),
                QStringLiteral("Select a COM port from the \"COM Port Number\" dialog."));
    return true;
}

// ScreenButtonCommand sets the caption back to "ON" when it asks the screen to close.
void ShowScreenButtonOff(MainWindowAccess& mainWindow) {
    if (QPushButton* button = mainWindow.ScreenButton()) {
        button->setText(QStringLiteral("OFF"));
    }
}

void RefreshMainControls(MainWindowAccess& mainWindow) {
    mainWindow.RefreshControls();
}

using enum WindowPlace;
using enum MainRefresh;

// Designated initializers must follow the order in which WindowOpener declares its members. A row
// without an open flag, as for PortSettings, makes a new window each time.
const WindowOpener kOpeners[] = {
    {.command = MenuCommand::PortNumber,
     .openFlag = &PortNumberOpen,
     .place = BelowMain,
     .refreshMain = Always,
     .make = &Make<CPortNum>},
    {.command = MenuCommand::PortDetails,
     .openFlag = &PortDetailsOpen,
     .place = RightOfMain,
     .closeRequest = &PortDetailsCloseRequest,
     .refused = &TooManyPortsForTheList,
     .make = &Make<CPortDetails>},
    {.command = MenuCommand::PortSettings, .make = &Make<CPortSettings>},
    // A screen told to close by the ON/OFF button that has not had its tick yet goes first, so
    // that two screens never edit the one command line.
    {.command = MenuCommand::TerminalScreen,
     .openFlag = &TerminalScreenOpen,
     .closeStaleFirst = true,
     .refreshMain = WhenOpened,
     .make = &MakeTerminalScreen,
     .afterOpen = &ShowScreenButtonOff},
    {.command = MenuCommand::FunctionKeyTable,
     .openFlag = &FunctionKeyTableOpen,
     .closeStaleFirst = true,
     .refreshMain = WhenOpened,
     .make = &Make<CSetMem>,
     .afterOpen = &RefreshMainControls},
    {.command = MenuCommand::CommandFormat,
     .openFlag = &CommandFormatOpen,
     .place = RightOfMain,
     .make = &Make<CCommandFormat>},
    {.command = MenuCommand::ScreenOption,
     .openFlag = &ScreenOptionOpen,
     .place = BelowMainOnScreen,
     .make = &Make<CScreenOption>},
    {.command = MenuCommand::MainOption,
     .openFlag = &MainOptionOpen,
     .place = BelowMainOnScreen,
     .make = &Make<CMainOption>},
};

void Place(WindowPlace place, const QWidget* mainWindow, QWidget* window) {
    if (place == OwnPlace) {
        return;
    }
    if (mainWindow == nullptr) {
        CenterWindowOnScreen(window);
    } else if (place == BelowMain) {
        PlaceBelowMainWindow(mainWindow, window);
    } else if (place == BelowMainOnScreen) {
        // RightOfMain takes the last branch, and so would a new place without a branch of its own.
        PlaceBelowMainWindowOnScreen(mainWindow, window);
    } else {
        PlaceRightOfMainWindow(mainWindow, window);
    }
}

} // namespace

std::span<const WindowOpener> WindowOpeners() {
    return kOpeners;
}

// Null for a command without a row. TerminalScreenCommand dereferences the result unchecked, so
// the TerminalScreen row has to stay.
const WindowOpener* FindWindowOpener(MenuCommand command) {
    const auto found =
        std::find_if(std::begin(kOpeners), std::end(kOpeners),
                     [command](const WindowOpener& row) { return row.command == command; });
    return found == std::end(kOpeners) ? nullptr : &*found;
}

// Returns null both when the row refuses and when the window is already open.
CModelessWindow* OpenModeless(const WindowOpener& row, MainWindowAccess& mainWindow) {
    QPointer<QWidget>& window = mainWindow.Window(row.command);
    CModelessWindow* opened = nullptr;
    // Asked before the open flag is looked at, so the message about too many ports appears even
    // while the list is open.
    const bool refused = row.refused != nullptr && row.refused();
    if (!refused && (row.openFlag == nullptr || !*row.openFlag)) {
        // The flag can be down while the slot still holds a window that has not gone yet.
        if (row.closeStaleFirst && !window.isNull()) {
            window->close();
        }
        // Cleared before the new window exists, so a request left from an earlier one cannot reach
        // it.
        if (row.closeRequest != nullptr) {
            *row.closeRequest = false;
        }
        opened = row.make();
        // Only the pointer is replaced: an earlier PortSettings window stays open but is no longer
        // reachable through the slot.
        window = opened;
        opened->ShowModeless(row.openFlag);
        // Placed once shown: only then does the window know its outer size.
        Place(row.place, mainWindow.DialogParent(), opened);
        if (row.afterOpen != nullptr) {
            row.afterOpen(mainWindow);
        }
    }
    // With both windows already open, PortNumber (Always) still requests a refresh, while
    // TerminalScreen (WhenOpened) does not, because opened is null.
    if (row.refreshMain == Always || (row.refreshMain == WhenOpened && opened != nullptr)) {
        MainRefreshRequest = true;
    }
    return opened;
}
