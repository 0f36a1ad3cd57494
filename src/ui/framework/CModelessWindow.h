// The base of the modeless windows: a CDialogBase shown with ShowModeless (which owns the
// window's open flag) whose 100 ms tick serves its table of steps (CDialogBase::SetTickSteps)
// from OnInitDialog on. The close request is a step as well: it ends the window within that
// tick.
//
// The window never goes while its own code runs: while a modal window (message box, question,
// file dialog) opened from it runs, or one of its handlers marked with HoldOpen is on the stack,
// every close (close request, EndDialog, the close box) waits and is carried out when the
// outermost of them returns. DoModal, the message helpers and the file dialogs mark their owner
// themselves; a window marks only the other nested loops it runs (a transaction, a menu).
//
// A window's object is never destroyed while any of its own methods is on the stack: its
// deletion waits while any such span of any window runs (a close carried out between two boxes
// of one handler hides the window at once; the object goes once no nested loop of the program
// runs, after the handler has returned). Every nested loop a window runs is such a span.
//
//   CMyWindow::CMyWindow() : CModelessWindow(200, 100) {
//       SetTickSteps({
//           {.request = &MyRefreshRequest, .serve = [this] { Refresh(); }},
//           {.serve = [this] { FollowTheCursor(); }},
//           CloseStep(&MyCloseRequest),
//       });
//   }
//   ... (new CMyWindow)->ShowModeless(&MyWindowOpen);
#pragma once

#include "ui/framework/CDialogBase.h"

#include <functional>
#include <vector>

class CModelessWindow : public CDialogBase {
    Q_OBJECT

public:
    using CDialogBase::CDialogBase;

    // Keeps window (none: nothing) from closing for the span of the scope, and makes it the
    // running window (a modal window opened meanwhile belongs to it). A close asked for meanwhile
    // is carried out when the last hold ends.
    class HoldOpen {
    public:
        explicit HoldOpen(CModelessWindow* window);
        ~HoldOpen();
        HoldOpen(const HoldOpen&) = delete;
        HoldOpen& operator=(const HoldOpen&) = delete;

    private:
        QPointer<CModelessWindow> window_;
        CDialogBase::RunningScope running_;
    };

    // Whether a hold is in force (a modal window of its own runs, or a marked handler).
    bool HeldOpen() const { return holds_ > 0; }
    // Spans held now by every window together (modal windows and marked handlers, of any
    // window or of none).
    static int HeldSpans();

    // Asks the window to close on its next tick: lowers its open flag now and raises its close
    // request (the flag of its CloseStep), as a button that switches the window off does.
    void RequestClose();

protected:
    // The step that serves closeRequest by CloseWindow; ready as the window says (CanCloseNow).
    TickStep CloseStep(bool* closeRequest);
    // Starts and stops the tick (OnInitDialog of this base starts it).
    void StartTick();
    void StopTick();

    // Ends the window from its close request; the default ends it with EndDialog(0).
    virtual void CloseWindow();
    // Whether the close request may be served on this tick besides the holds (which always
    // make it wait); the default always.
    virtual bool CanCloseNow() { return true; }

    // Starts the tick. A window that overrides it calls it or StartTick itself.
    void OnInitDialog() override;
    // Serves the table on the tick timer.
    void OnTimer(int id) override;
    // The nearest step with work: 1 while a request of the table is raised.
    int TicksUntilDue(int id) const override;

    // EndDialog and the close box, waiting while a hold is in force.
    void done(int code) override;
    void closeEvent(QCloseEvent* event) override;
    // Keeps the object while a span is held anywhere (see above).
    bool event(QEvent* event) override;

private:
    void ReleaseHold();

    bool* closeRequest_ = nullptr;
    int holds_ = 0;
    // The close asked for while held: EndDialog with its code, or the close box.
    bool endPending_ = false;
    int pendingCode_ = 0;
    bool closeBoxPending_ = false;
};

// The window behind a pointer kept by its opener, when it is a modeless window of this kind.
CModelessWindow* AsModeless(QWidget* window);

// The modeless window a modal window belongs to: the window of its owner widget, else the
// running window (CDialogBase::Running), when that is a modeless window.
CModelessWindow* ModalOwner(const QWidget* modal);
