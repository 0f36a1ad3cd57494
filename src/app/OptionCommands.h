// The commands of the main window's Option menu: each opens its option window unless that window
// is open already (its open flag says so), so at most one of each exists. The terminal screen's
// context menu item "Option" reaches the terminal screen option window through the main window's
// tick (ScreenOptionOpenRequest).
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

// Command Format: the command format window, right of the main window.
void CommandFormatCommand(QPointer<QWidget>& window, const QWidget* mainWindow);
// Terminal Screen Option: the terminal screen option window, below the main window (clear of the
// terminal screen, which stands in the middle of the screen).
void ScreenOptionCommand(QPointer<QWidget>& window, const QWidget* mainWindow);
// Main Dialog Option: the main dialog option window, below the main window.
void MainOptionCommand(QPointer<QWidget>& window, const QWidget* mainWindow);

// The place below the main window (BelowMainWindowPosition) moved as little as needed to keep a
// window of size `window` whole on a screen of size `screen`.
QPoint BelowMainWindowOnScreen(const QRect& mainFrame, const QSize& window, const QSize& screen);
