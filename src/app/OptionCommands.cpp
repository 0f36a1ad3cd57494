/*
 * Opens the three option windows along one shared path. Each command returns at once while its
 * open flag is set, leaving the existing window untouched; otherwise it creates the window and
 * gives it to ShowOptionWindow with that flag and a placement function. ShowOptionWindow stores it
 * in the caller's QPointer, shows it and then moves it.
 */
#include "app/OptionCommands.h"

#include "app/PortCommands.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/option/CCommandFormat.h"
#include "ui/option/CMainOption.h"
#include "ui/option/CScreenOption.h"

#include <QWidget>

#include <algorithm>

namespace {

// Shows a new option window with its open flag and places it beside the main window; without a
// main window (tests) it is centred on the screen.
void ShowOptionWindow(CModelessWindow* created, bool* openFlag, QPointer<QWidget>& window,
                      const QWidget* mainWindow, void (*place)(const QWidget*, QWidget*)) {
    window = created;
    created->ShowModeless(openFlag);
    // Placed once shown: only then does the window know its outer size.
    if (mainWindow != nullptr) {
        place(mainWindow, created);
    } else {
        CenterWindowOnScreen(created);
    }
}

// Works with frame sizes, title bar and borders included, because move() positions a top-level
// window by its frame.
void PlaceBelowOnScreen(const QWidget* mainWindow, QWidget* window) {
    window->move(BelowMainWindowOnScreen(mainWindow->frameGeometry(),
                                         window->frameGeometry().size(),
                                         QSize(ScreenWidth, ScreenHeight)));
}

} // namespace

void CommandFormatCommand(QPointer<QWidget>& window, const QWidget* mainWindow) {
    if (CommandFormatOpen) {
        return;
    }
    ShowOptionWindow(new CCommandFormat, &CommandFormatOpen, window, mainWindow,
                     &PlaceRightOfMainWindow);
}

void ScreenOptionCommand(QPointer<QWidget>& window, const QWidget* mainWindow) {
    if (ScreenOptionOpen) {
        return;
    }
    ShowOptionWindow(new CScreenOption, &ScreenOptionOpen, window, mainWindow, &PlaceBelowOnScreen);
}

void MainOptionCommand(QPointer<QWidget>& window, const QWidget* mainWindow) {
    if (MainOptionOpen) {
        return;
    }
    ShowOptionWindow(new CMainOption, &MainOptionOpen, window, mainWindow, &PlaceBelowOnScreen);
}

QPoint BelowMainWindowOnScreen(const QRect& mainFrame, const QSize& window, const QSize& screen) {
    QPoint place = BelowMainWindowPosition(mainFrame, window, screen.height());
    // The inner min keeps the right edge on the screen, the outer max the left: on a 1920 wide
    // screen a 600 wide window at x 1500 moves to 1320. The max must come last: for a 2000 wide
    // window the min gives -80, and 0 keeps its left edge visible.
    place.setX(std::max(0, std::min(place.x(), screen.width() - window.width())));
    place.setY(std::max(0, std::min(place.y(), screen.height() - window.height())));
    return place;
}
