#include "ui/framework/CModelessWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

int Spans = 0;
// Windows whose deletion came while a span was held, deleted once none is.
std::vector<QPointer<CModelessWindow>> DeletionsWaiting;

void DeleteWaitingWindows() {
    std::vector<QPointer<CModelessWindow>> waiting;
    waiting.swap(DeletionsWaiting);
    for (const QPointer<CModelessWindow>& window : waiting) {
        if (!window.isNull()) {
            // Posted from the code that ended the last span: carried out when that code has
            // returned to its event loop.
            QCoreApplication::postEvent(window.data(), new QDeferredDeleteEvent());
        }
    }
}

} // namespace

CModelessWindow::HoldOpen::HoldOpen(CModelessWindow* window) : window_(window), running_(window) {
    ++Spans;
    if (window != nullptr) {
        ++window->holds_;
    }
}

CModelessWindow::HoldOpen::~HoldOpen() {
    if (!window_.isNull()) {
        window_->ReleaseHold();
    }
    if (--Spans == 0) {
        DeleteWaitingWindows();
    }
}

int CModelessWindow::HeldSpans() {
    return Spans;
}

bool CModelessWindow::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && Spans > 0) {
        if (std::find(DeletionsWaiting.begin(), DeletionsWaiting.end(), this) ==
            DeletionsWaiting.end()) {
            DeletionsWaiting.emplace_back(this);
        }
        return true;
    }
    return CDialogBase::event(event);
}

void CModelessWindow::ReleaseHold() {
    if (--holds_ > 0) {
        return;
    }
    // An EndDialog outranks a close box asked for under the same hold, which is dropped. holds_ is
    // already 0 here, so done goes through to the base.
    if (endPending_) {
        endPending_ = false;
        closeBoxPending_ = false;
        done(pendingCode_);
    } else if (closeBoxPending_) {
        closeBoxPending_ = false;
        OnCloseBox();
    }
}

void CModelessWindow::done(int code) {
    if (holds_ > 0) {
        // The first code asked for wins: done(1) and then done(0) under one hold end the window
        // with 1.
        if (!endPending_) {
            endPending_ = true;
            pendingCode_ = code;
        }
        return;
    }
    CDialogBase::done(code);
}

void CModelessWindow::closeEvent(QCloseEvent* event) {
    if (holds_ > 0 && isVisible()) {
        event->ignore();
        closeBoxPending_ = true;
        return;
    }
    CDialogBase::closeEvent(event);
}

CModelessWindow::TickStep CModelessWindow::CloseStep(bool* closeRequest) {
    closeRequest_ = closeRequest;
    return {.request = closeRequest,
            .serve = [this] { CloseWindow(); },
            .ready = [this] { return holds_ == 0 && CanCloseNow(); }};
}

void CModelessWindow::RequestClose() {
    ReleaseOpenFlag();
    if (closeRequest_ != nullptr) {
        *closeRequest_ = true;
    }
}

void CModelessWindow::StartTick() {
    SetTickTimer(kTickTimer);
}

void CModelessWindow::StopTick() {
    KillTimer(kTickTimer);
}

void CModelessWindow::OnInitDialog() {
    StartTick();
}

void CModelessWindow::OnTimer(int id) {
    if (id == kTickTimer) {
        ServeTickSteps();
    }
}

int CModelessWindow::TicksUntilDue(int id) const {
    return id == kTickTimer ? TickStepsDue() : CDialogBase::TicksUntilDue(id);
}

void CModelessWindow::CloseWindow() {
    EndDialog(0);
}

CModelessWindow* AsModeless(QWidget* window) {
    return qobject_cast<CModelessWindow*>(window);
}

CModelessWindow* ModalOwner(const QWidget* modal) {
    if (modal != nullptr && modal->parentWidget() != nullptr) {
        if (CModelessWindow* owner = AsModeless(modal->parentWidget()->window())) {
            return owner;
        }
    }
    return AsModeless(CDialogBase::Running());
}
