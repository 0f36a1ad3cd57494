// What the commands of the main window may do to it: the status line, the menu state, the table
// of the modeless windows it opened, the ON/OFF button and the parent for file dialogs. The main
// window implements it and calls the commands; the commands see only this, never the window.
#pragma once

#include "app/MainMenu.h"

#include <QPointer>
#include <QString>

class QPushButton;
class QWidget;

class MainWindowAccess {
public:
    virtual ~MainWindowAccess() = default;

    // Sets the status line's text; it shows at the next RefreshControls.
    virtual void SetStatusText(const QString& text) = 0;
    // Shows the status line's text (and repaints the window).
    virtual void RefreshControls() = 0;
    // Enables, checks and captions the menu items from the current state.
    virtual void UpdateMenuState() = 0;
    // The newest modeless window opened by command (WindowOpeners.h).
    virtual QPointer<QWidget>& Window(MenuCommand command) = 0;
    // The ON/OFF button of the terminal screen.
    virtual QPushButton* ScreenButton() const = 0;
    // The parent of the file dialogs the commands ask with.
    virtual QWidget* DialogParent() = 0;

protected:
    MainWindowAccess() = default;
    MainWindowAccess(const MainWindowAccess&) = default;
    MainWindowAccess& operator=(const MainWindowAccess&) = default;
};
