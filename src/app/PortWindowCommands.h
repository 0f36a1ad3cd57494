// The Port menu's three windows as the main window opens them: COM Port Number (one at a time,
// below the main window), Detailed COM Port List (one at a time, right of the main window,
// refused while more than 30 ports are present) and COM Port Settings (a new window each time).
#pragma once

#include <QPointer>

class QWidget;

// COM Port Number: opens the window unless it is open; raises MainRefreshRequest in every case.
void PortNumberCommand(const QWidget* mainWindow, QPointer<QWidget>& window);

// Detailed COM Port List: with TooManyPorts only the message; otherwise opens the window unless
// it is open.
void PortDetailsCommand(const QWidget* mainWindow, QPointer<QWidget>& window);

// COM Port Settings: another window each time; window keeps the newest.
void PortSettingsCommand(QPointer<QWidget>& window);
