// The commands of the main window that act on the port and on the terminal screen: Exit, the
// Terminal Screen item and the ON/OFF button, Connect, Disconnect and Reset Current COM Port,
// and the two places "right of" and "below" the main window that the tool windows open at.
// Each runs on the user-interface thread and reports through the message windows.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class MainWindowAccess;

// Exit and the main window's close box: true when the program may end now. With a configuration
// file in use whose text differs from the working copy the user is asked first; Cancel keeps the
// program running.
bool ExitCommand();

// Terminal Screen: opens the terminal screen (its row of WindowOpeners.h) unless it is open;
// the main window's ON/OFF button then reads "OFF".
void TerminalScreenCommand(MainWindowAccess& mainWindow);

// The ON/OFF button: acts only while the button has the keyboard focus (as after a click on it).
// Opens the terminal screen as the Terminal Screen command does, or asks it to close on its next
// tick; the caption becomes "OFF" or "ON".
void ScreenButtonCommand(MainWindowAccess& mainWindow);

// Connect: connects COM_PORT. True on success (after the timed notice); false after the error.
bool ConnectCommand();

// Disconnect: only while connected, and only when the user confirms. True when it disconnected.
bool DisconnectCommand();

// Reset Current COM Port: shows "- Resetting Port ..." in the main window's title through
// updateTitle, blocks 500 ms, resets the port and reports the outcome. After a failed reset the
// port is closed, so the program treats it as disconnected. True when the reset succeeded.
bool ResetPortCommand(const std::function<void(const QString& suffix)>& updateTitle);
