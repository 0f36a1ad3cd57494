/*
 * Opens the modeless windows from a table, so that one function, OpenModeless, serves them all. A
 * caller finds the row for a menu command with FindWindowOpener and passes it on with its own
 * pointer to the window. The row then decides whether the window may open, how it is made, where
 * it goes and whether the main window is asked to refresh. Open flags, close requests and
 * MainRefreshRequest are globals shared with the rest of the program.
 */
#include "app/WindowOpeners.h"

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

#include <algorithm>

namespace {

// Gives the window classes that need no constructor arguments a maker of one common function type,
// which a table row can point to.
template <class W> CModelessWindow* Make() {
    return new W;
}

CModelessWindow* MakeTerminalScreen() {
    return new CTerminalScreen(CurrentSettings, Session);
}

// Fills the refused column of rows without a condition, so OpenModeless can call it without a null
// check.
bool NeverRefused() {
    return false;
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

using enum WindowPlace;
using enum MainRefresh;

// command, open flag, place, close stale first, main refresh, close request lowered, refused,
// make
const WindowOpener kOpeners[] = {
    {MenuCommand::PortNumber, &PortNumberOpen, BelowMain, false, Always, nullptr, &NeverRefused,
     &Make<CPortNum>},
    {MenuCommand::PortDetails, &PortDetailsOpen, RightOfMain, false, Never,
     &PortDetailsCloseRequest, &TooManyPortsForTheList, &Make<CPortDetails>},
    {MenuCommand::PortSettings, nullptr, OwnPlace, false, Never, nullptr, &NeverRefused,
     &Make<CPortSettings>},
    {MenuCommand::TerminalScreen, &TerminalScreenOpen, OwnPlace, true, WhenOpened, nullptr,
     &NeverRefused, &MakeTerminalScreen},
    {MenuCommand::FunctionKeyTable, &FunctionKeyTableOpen, OwnPlace, true, WhenOpened, nullptr,
     &NeverRefused, &Make<CSetMem>},
    {MenuCommand::CommandFormat, &CommandFormatOpen, RightOfMain, false, Never, nullptr,
     &NeverRefused, &Make<CCommandFormat>},
    {MenuCommand::ScreenOption, &ScreenOptionOpen, BelowMainOnScreen, false, Never, nullptr,
     &NeverRefused, &Make<CScreenOption>},
    {MenuCommand::MainOption, &MainOptionOpen, BelowMainOnScreen, false, Never, nullptr,
     &NeverRefused, &Make<CMainOption>},
};

// OwnPlace is tested first, so such a window keeps its own position even when there is no main
// window.
void Place(WindowPlace place, const QWidget* mainWindow, QWidget* window) {
    if (place == OwnPlace) {
        return;
    }
    if (mainWindow == nullptr) {
        CenterWindowOnScreen(window);
    } else if (place == BelowMain) {
        PlaceBelowMainWindow(mainWindow, window);
    } else if (place == BelowMainOnScreen) {
        PlaceBelowMainWindowOnScreen(mainWindow, window);
    } else {
        PlaceRightOfMainWindow(mainWindow, window);
    }
}

} // namespace

// The rows are static, so the span, and the pointers FindWindowOpener returns, stay valid while
// the program runs.
std::span<const WindowOpener> WindowOpeners() {
    return kOpeners;
}

const WindowOpener* FindWindowOpener(MenuCommand command) {
    const auto found =
        std::find_if(std::begin(kOpeners), std::end(kOpeners),
                     [command](const WindowOpener& row) { return row.command == command; });
    return found == std::end(kOpeners) ? nullptr : &*found;
}

CModelessWindow* OpenModeless(const WindowOpener& row, QPointer<QWidget>& window,
                              const QWidget* mainWindow) {
    CModelessWindow* opened = nullptr;
    // The refusal is asked before the flag, so its message appears even if the window is already
    // open. A row without a flag, as for PortSettings, passes this test on every use.
    if (!row.refused() && (row.openFlag == nullptr || !*row.openFlag)) {
        // The flag is down here, so a window still held by the pointer is one on its way out.
        if (row.closeStaleFirst && !window.isNull()) {
            window->close();
        }
        if (row.closeRequest != nullptr) {
            *row.closeRequest = false;
        }
        opened = row.make();
        // Stored before the window is shown; the QPointer turns null by itself once the window is
        // destroyed.
        window = opened;
        opened->ShowModeless(row.openFlag);
        // Placed once shown: only then does the window know its outer size.
        Place(row.place, mainWindow, opened);
    }
    // Always asks for a refresh even when the window was refused or already open; WhenOpened needs
    // a window made in this call.
    if (row.refreshMain == Always || (row.refreshMain == WhenOpened && opened != nullptr)) {
        MainRefreshRequest = true;
    }
    return opened;
}
