// Where windows appear: centred on the primary screen a little above the middle, or at a share
// of the free screen space. Both move a window's outer rectangle without changing its size or its
// place in the stacking order, and both use the primary screen's full size, task bars included, and
// place on the primary screen wherever it stands on the desktop.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner CenterWindowOnScreen gives a window of size window on a screen of size
// screen: halves truncated, 30 pixels above the centre, never above the top; x is not limited.
QPoint CenteredWindowPosition(QSize screen, QSize window);
// The top-left corner PlaceWindowAtPercent gives: (W - w) * px / 100 and (H - h) * py / 100,
// truncated toward zero, no clamping.
QPoint PercentWindowPosition(QSize screen, QSize window, double px, double py);

// The primary screen's size in pixels.
QSize PrimaryScreenSize();

void CenterWindowOnScreen(QWidget* window);
void PlaceWindowAtPercent(QWidget* window, double px, double py);

// Where a window of size `window` opens beside a main window with outer rectangle `mainFrame`:
// right of it (10 pixels gap, the same top), or when that leaves the screen, at screen width -
// its width - the main window's width - 30; below it (the same left, 10 pixels gap), or when
// that leaves the screen, at screen height - its height - the main window's height - 80.
QPoint RightOfMainWindowPosition(const QRect& mainFrame, const QSize& window, int screenWidth);
QPoint BelowMainWindowPosition(const QRect& mainFrame, const QSize& window, int screenHeight);
// The same on real windows with the screen size of state/AppState.h (ScreenWidth,
// ScreenHeight); the window keeps its size.
void PlaceRightOfMainWindow(const QWidget* mainWindow, QWidget* window);
void PlaceBelowMainWindow(const QWidget* mainWindow, QWidget* window);
// The place below the main window (BelowMainWindowPosition) moved as little as needed to keep a
// window of size `window` whole on a screen of size `screen`.
QPoint BelowMainWindowOnScreen(const QRect& mainFrame, const QSize& window, const QSize& screen);
// The same on a real window: below the main window, kept whole on the screen.
void PlaceBelowMainWindowOnScreen(const QWidget* mainWindow, QWidget* window);
