#include "ui/framework/WindowPlacement.h"

#include "state/AppState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint CenteredWindowPosition(QSize screen, QSize window) {
    const int x = screen.width() / 2 - window.width() / 2;
    int y = screen.height() / 2 - window.height() / 2 - 30;
    if (y < 0) {
        y = 0;
    }
    return {x, y};
}

QPoint PercentWindowPosition(QSize screen, QSize window, double px, double py) {
    const double x = static_cast<double>(screen.width() - window.width()) * px / 100.0;
    const double y = static_cast<double>(screen.height() - window.height()) * py / 100.0;
    return {static_cast<int>(x), static_cast<int>(y)};
}

QSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().size() : QSize();
}

namespace {

// The window's outer size. A window placed during its initialisation is not shown yet and its
// frame is not known (the window manager adds it when the window is mapped): its client size
// counts then, and the frame's top-left corner is put at the computed point.
QSize OuterSize(const QWidget* window) {
    return window->frameGeometry().size();
}

// Desktop coordinates span every screen; the primary one need not start at (0, 0) (a second
// monitor may stand to its left or above it). Positions are worked out on the primary screen
// and then shifted to where it stands.
QPoint PrimaryScreenOrigin() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().topLeft() : QPoint();
}

} // namespace

// The outer rectangle moves; pos() of a window is the top-left corner of its frame.
void CenterWindowOnScreen(QWidget* window) {
    window->move(PrimaryScreenOrigin() +
                 CenteredWindowPosition(PrimaryScreenSize(), OuterSize(window)));
}

void PlaceWindowAtPercent(QWidget* window, double px, double py) {
    window->move(PrimaryScreenOrigin() +
                 PercentWindowPosition(PrimaryScreenSize(), OuterSize(window), px, py));
}

QPoint RightOfMainWindowPosition(const QRect& mainFrame, const QSize& window, int screenWidth) {
    const int mainRight = mainFrame.x() + mainFrame.width();
    int x = mainRight + 10;
    if (x + window.width() > screenWidth) {
        x = screenWidth - window.width() - mainFrame.width() - 30;
    }
    return {x, mainFrame.y()};
}

QPoint BelowMainWindowPosition(const QRect& mainFrame, const QSize& window, int screenHeight) {
    const int mainBottom = mainFrame.y() + mainFrame.height();
    int y = mainBottom + 10;
    if (y + window.height() > screenHeight) {
        y = screenHeight - window.height() - mainFrame.height() - 80;
    }
    return {mainFrame.x(), y};
}

void PlaceRightOfMainWindow(const QWidget* mainWindow, QWidget* window) {
    window->move(RightOfMainWindowPosition(mainWindow->frameGeometry(),
                                           window->frameGeometry().size(), ScreenWidth));
}

void PlaceBelowMainWindow(const QWidget* mainWindow, QWidget* window) {
    window->move(BelowMainWindowPosition(mainWindow->frameGeometry(),
                                         window->frameGeometry().size(), ScreenHeight));
}

QPoint BelowMainWindowOnScreen(const QRect& mainFrame, const QSize& window, const QSize& screen) {
    QPoint place = BelowMainWindowPosition(mainFrame, window, screen.height());
    place.setX(std::max(0, std::min(place.x(), screen.width() - window.width())));
    place.setY(std::max(0, std::min(place.y(), screen.height() - window.height())));
    return place;
}

void PlaceBelowMainWindowOnScreen(const QWidget* mainWindow, QWidget* window) {
    window->move(BelowMainWindowOnScreen(mainWindow->frameGeometry(),
                                         window->frameGeometry().size(),
                                         QSize(ScreenWidth, ScreenHeight)));
}
