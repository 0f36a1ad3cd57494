// What the terminal layer needs from the terminal screen window. The window implements it and
// hands it to SendCommandLine / SendCommand; tests give their own. Texts are 8-bit (Latin-1):
// byte n is the character U+00nn.
#pragma once

#include <string>
#include <string_view>

class TransactionObserver {
public:
    virtual ~TransactionObserver() = default;

    // Show `text` in the command line display now. The transaction's wait loop calls this on the
    // user-interface thread while the event loop is blocked, so the window repaints the display
    // control at once (for example QWidget::repaint) instead of scheduling an update.
    virtual void ShowCommandLine(const std::string& text) = 0;

    // Whether the Esc key is held down at this moment. Asked on every display pass of the wait
    // loop, from the same blocked user-interface thread: an implementation that learns of key
    // presses from events has to let the pending key events in here. Sending is refused while
    // a transaction runs, so an Enter seen meanwhile does nothing.
    virtual bool EscapeHeld() = 0;

    // ReportLogFull: show `text` ("Error: No remaining memory for log buffer") with the
    // two-second timed notice, then give the keyboard focus back to the terminal screen.
    virtual void ReportLogFull(std::string_view text) = 0;

    // RefreshLogView: put LogViewTexts() into the 32 line controls, rebuild the caption and
    // refresh the command line display.
    virtual void RefreshLogView() = 0;

    // The error box of SendCommandLine (title suffix ": Error"), lines in parameter order.
    virtual void ShowErrorBox(std::string_view line1, std::string_view line2,
                              std::string_view line3) = 0;
};
