#include "ui/terminal/TransactionWaitFilter.h"

#include "ui/framework/AppTick.h"
#include "ui/framework/KeyRepeat.h"

#include "ui/terminal/KeyStateTracker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

namespace {

enum class WaitTreatment {
    Pass, // paint, expose, layout, queued calls ...: served during the wait
    Hold, // input that must not be lost: delivered when the wait ends
    Drop, // input that only describes a moment (pointer movement, hovering): swallowed
};

struct EventTreatment {
    QEvent::Type type;
    WaitTreatment treatment;
};

// Every event type not listed passes.
constexpr EventTreatment kWaitTreatments[] = {
    {QEvent::KeyPress, WaitTreatment::Hold},
    {QEvent::KeyRelease, WaitTreatment::Hold},
    {QEvent::ShortcutOverride, WaitTreatment::Drop},
    {QEvent::Shortcut, WaitTreatment::Drop},
    {QEvent::MouseButtonPress, WaitTreatment::Hold},
    {QEvent::MouseButtonRelease, WaitTreatment::Hold},
    {QEvent::MouseButtonDblClick, WaitTreatment::Hold},
    {QEvent::NonClientAreaMouseButtonPress, WaitTreatment::Hold},
    {QEvent::NonClientAreaMouseButtonRelease, WaitTreatment::Hold},
    {QEvent::NonClientAreaMouseButtonDblClick, WaitTreatment::Hold},
    {QEvent::Wheel, WaitTreatment::Hold},
    {QEvent::ContextMenu, WaitTreatment::Hold},
    {QEvent::Close, WaitTreatment::Hold},
    {QEvent::InputMethod, WaitTreatment::Hold},
    {QEvent::MouseMove, WaitTreatment::Drop},
    {QEvent::NonClientAreaMouseMove, WaitTreatment::Drop},
    {QEvent::HoverEnter, WaitTreatment::Drop},
    {QEvent::HoverLeave, WaitTreatment::Drop},
    {QEvent::HoverMove, WaitTreatment::Drop},
    {QEvent::DragEnter, WaitTreatment::Drop},
    {QEvent::DragMove, WaitTreatment::Drop},
    {QEvent::DragLeave, WaitTreatment::Drop},
    {QEvent::Drop, WaitTreatment::Drop},
    {QEvent::TouchBegin, WaitTreatment::Drop},
    {QEvent::TouchUpdate, WaitTreatment::Drop},
    {QEvent::TouchEnd, WaitTreatment::Drop},
    {QEvent::TouchCancel, WaitTreatment::Drop},
    {QEvent::TabletPress, WaitTreatment::Drop},
    {QEvent::TabletMove, WaitTreatment::Drop},
    {QEvent::TabletRelease, WaitTreatment::Drop},
};

WaitTreatment TreatmentOf(QEvent::Type type) {
    for (const EventTreatment& row : kWaitTreatments) {
        if (row.type == type) {
            return row.treatment;
        }
    }
    return WaitTreatment::Pass;
}

// A timer of one of our windows: the application tick, the window itself, a control, or a
// QTimer owned by either.
bool BelongsToWindow(QObject* object) {
    if (AppTick::IsTickObject(object)) {
        return true;
    }
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        if (o->isWidgetType() || qobject_cast<QWindow*>(o) != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

TransactionWaitFilter& TransactionWaitFilter::Instance() {
    static TransactionWaitFilter* filter = new TransactionWaitFilter;
    return *filter;
}

TransactionWaitFilter::TransactionWaitFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        setParent(app);
    }
}

void TransactionWaitFilter::Begin() {
    if (active_) {
        return;
    }
    // The key state must exist before this filter, so that Esc is noted here first.
    KeyStateTracker::Instance();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
    active_ = true;
}

void TransactionWaitFilter::End() {
    if (!active_) {
        return;
    }
    active_ = false;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
    std::vector<HeldEvent> held;
    held.swap(held_);
    for (HeldEvent& h : held) {
        if (h.receiver.isNull()) {
            continue;
        }
        QEvent* event = h.event ? h.event.release() : new QTimerEvent(h.timerId);
        QCoreApplication::postEvent(h.receiver.data(), event);
    }
}

void TransactionWaitFilter::Pump() {
    Begin();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TransactionWaitFilter::KeyLetGoAhead(int key) {
    const bool wasActive = active_;
    watchedKey_ = key;
    watchedReleased_ = false;
    watchedPressed_ = false;
    Pump();
    watchedKey_ = 0;
    if (!wasActive) {
        End();
    }
    return watchedReleased_ || watchedPressed_;
}

void TransactionWaitFilter::FollowWatchedKey(const QKeyEvent* event, bool repeat) {
    if (event->type() == QEvent::KeyRelease) {
        watchedReleased_ = watchedReleased_ || !repeat;
    } else if (repeat) {
        // A release followed by a repeat was no letting go.
        watchedReleased_ = false;
    } else {
        watchedPressed_ = true;
    }
}

void TransactionWaitFilter::DropHeldReleaseOf(const QKeyEvent* repeat) {
    if (held_.empty() || !held_.back().event || held_.back().event->type() != QEvent::KeyRelease) {
        return;
    }
    const auto* release = static_cast<const QKeyEvent*>(held_.back().event.get());
    // A marked repeat, or an unmarked one with the repeat's time; a release the program made
    // itself carries no time and stays.
    const bool sameRepeat =
        release->isAutoRepeat() ||
        (release->timestamp() != 0 && release->timestamp() == repeat->timestamp());
    if (release->key() == repeat->key() && sameRepeat) {
        held_.pop_back();
    }
}

void TransactionWaitFilter::HoldTimer(QObject* receiver, int timerId) {
    for (const HeldEvent& h : held_) {
        if (!h.event && h.receiver == receiver && h.timerId == timerId) {
            return;
        }
    }
    held_.push_back({receiver, nullptr, timerId});
}

bool TransactionWaitFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!active_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::Timer) {
        if (!BelongsToWindow(watched)) {
            return false;
        }
        HoldTimer(watched, static_cast<QTimerEvent*>(event)->timerId());
        return true;
    }
    const WaitTreatment treatment = TreatmentOf(type);
    if (treatment == WaitTreatment::Pass) {
        return false;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Esc only changes the key state the wait looks at; the window ignores it anyway.
            KeyStateTracker::Instance().NoteKey(key);
            return true;
        }
        const bool repeat = IsKeyRepeat(key);
        if (key->key() == watchedKey_) {
            FollowWatchedKey(key, repeat);
        }
        if (type == QEvent::KeyPress && repeat) {
            // A key held through the wait repeats many times a second; delivered afterwards,
            // each repeat would be a command of its own, sent long after the key was let go.
            // The first press and every release still count, but not a release that the
            // repeat shows to have been part of it.
            DropHeldReleaseOf(key);
            return true;
        }
    }
    if (treatment == WaitTreatment::Hold) {
        held_.push_back({watched, std::unique_ptr<QEvent>(event->clone()), 0});
    }
    return true;
}
