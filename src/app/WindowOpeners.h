// The modeless windows the main window opens, one row each in menu order, and the one opener
// that follows a row. The rows are where the windows differ: a new window differs from the
// others only by its row (and its class).
#pragma once

#include "app/MainMenu.h"

#include <span>

class CModelessWindow;
class MainWindowAccess;

// Where a window opens (ui/framework/WindowPlacement.h). Without a main window (a test opening a
// window alone) a placed window is centred on the screen.
enum class WindowPlace {
    OwnPlace,          // the window places itself (its stored or centred rectangle)
    BelowMain,         // below the main window
    BelowMainOnScreen, // below the main window, kept whole on the screen
    RightOfMain,       // right of the main window
};

// When the opener raises MainRefreshRequest.
enum class MainRefresh {
    Never,
    WhenOpened, // after it opened a window
    Always,     // also when the window was open already
};

struct WindowOpener {
    MenuCommand command;
    // The window's open flag: while raised the command opens nothing. nullptr: every use opens
    // another window.
    bool* openFlag = nullptr;
    WindowPlace place = WindowPlace::OwnPlace;
    // A window of the kind told to close that has not had its tick yet goes before the new one
    // opens, so that two never share the state they edit.
    bool closeStaleFirst = false;
    MainRefresh refreshMain = MainRefresh::Never;
    // Lowered before the window opens (a request left for an earlier window of the kind).
    bool* closeRequest = nullptr;
    // When given and it returns true the window is refused (the function told the user why).
    bool (*refused)() = nullptr;
    CModelessWindow* (*make)() = nullptr;
    // When given, what the main window shows besides once the window opened (the ON/OFF
    // button's caption, its controls).
    void (*afterOpen)(MainWindowAccess& mainWindow) = nullptr;
};

// The rows, in menu order.
std::span<const WindowOpener> WindowOpeners();
// The row of command; nullptr when command opens no modeless window.
const WindowOpener* FindWindowOpener(MenuCommand command);

// Opens the row's window unless its open flag says one is open or the row refuses it; the main
// window's table (MainWindowAccess::Window) keeps the newest, and a placed window goes beside the
// main window (DialogParent; none: centred on the screen). The window opened, or nullptr.
CModelessWindow* OpenModeless(const WindowOpener& row, MainWindowAccess& mainWindow);
