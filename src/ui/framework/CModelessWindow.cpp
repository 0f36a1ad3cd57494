#include "ui/framework/CModelessWindow.h"

#include <algorithm>
#include <utility>

void CModelessWindow::SetTickSteps(std::vector<TickStep> steps) {
    steps_ = std::move(steps);
}

CModelessWindow::TickStep CModelessWindow::CloseStep(bool* closeRequest) {
    closeRequest_ = closeRequest;
    return {closeRequest, [this] { CloseWindow(); }, [this] { return CanCloseNow(); }};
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
    if (id != kTickTimer) {
        return CDialogBase::TicksUntilDue(id);
    }
    int due = AppTick::kNotDue;
    for (const TickStep& step : steps_) {
        if (step.request != nullptr) {
            if (*step.request) {
                return 1;
            }
        } else if (!step.due) {
            return 1;
        } else {
            due = std::min(due, step.due());
        }
    }
    return due;
}

void CModelessWindow::ServeTickSteps() {
    const QPointer<CModelessWindow> alive(this);
    for (const TickStep& step : steps_) {
        if (step.request != nullptr && !*step.request) {
            continue;
        }
        if (step.ready && !step.ready()) {
            continue;
        }
        if (step.request != nullptr) {
            *step.request = false;
        }
        step.serve();
        // A step that ended the window ends the tick.
        if (alive.isNull() || !TimerRunning(kTickTimer)) {
            return;
        }
    }
}

void CModelessWindow::CloseWindow() {
    EndDialog(0);
}

CModelessWindow* AsModeless(QWidget* window) {
    return qobject_cast<CModelessWindow*>(window);
}
