// Where windows appear: centred on the primary screen a little above the middle, or at a share
// of the free screen space. Both move a window's outer rectangle without changing its size or its
// place in the stacking order, and both use the primary screen's full size, task bars included, and
// place on the primary screen wherever it stands on the desktop.
#pragma once

#include <QPoint>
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
