#include "ui/framework/AppTick.h"

#include "ui/framework/CDialogBase.h"

#include "state/NoticeFlags.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Joiner {
    const CDialogBase* key;
    QPointer<CDialogBase> window;
    int id;
    bool busy;
    // The number of the last tick this timer lived through (served, skipped while busy, or
    // passed while the tick slept before it joined).
    long long lastTick;
};

// Events after which a window may have work on its next tick: input, and the window system
// moving, showing or (de)activating a window. Pointer movement alone changes nothing a tick
// looks at.
constexpr QEvent::Type kInputEvents[] = {
    QEvent::KeyPress,
    QEvent::KeyRelease,
    QEvent::MouseButtonPress,
    QEvent::MouseButtonRelease,
    QEvent::MouseButtonDblClick,
    QEvent::NonClientAreaMouseButtonPress,
    QEvent::NonClientAreaMouseButtonRelease,
    QEvent::Wheel,
    QEvent::ContextMenu,
    QEvent::InputMethod,
    QEvent::Drop,
    QEvent::WindowActivate,
    QEvent::WindowDeactivate,
};
constexpr QEvent::Type kWindowEvents[] = {
    QEvent::Show, QEvent::Hide, QEvent::Move, QEvent::Resize, QEvent::WindowStateChange,
};

bool WakesTick(const QObject* receiver, const QEvent* event) {
    const QEvent::Type type = event->type();
    if (std::find(std::begin(kInputEvents), std::end(kInputEvents), type) !=
        std::end(kInputEvents)) {
        return true;
    }
    return std::find(std::begin(kWindowEvents), std::end(kWindowEvents), type) !=
               std::end(kWindowEvents) &&
           receiver->isWidgetType() && static_cast<const QWidget*>(receiver)->isWindow();
}

// The object whose timer events are the ticks. Every event it receives is one tick, also one
// held back during a command's wait and delivered afterwards with the number of a timer it has
// since replaced. It also sees the application's events, to wake the tick for input.
class TickDriver : public QObject {
public:
    TickDriver(std::function<void()> serve, std::function<void()> wake)
        : serve_(std::move(serve)), wake_(std::move(wake)) {}

    void Arm(long long ms) {
        Stop();
        id_ = startTimer(static_cast<int>(std::max(0LL, ms)), Qt::PreciseTimer);
    }
    void Stop() {
        if (id_ != 0) {
            killTimer(id_);
            id_ = 0;
        }
    }
    bool Active() const { return id_ != 0; }

protected:
    void timerEvent(QTimerEvent*) override { serve_(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (WakesTick(watched, event)) {
            wake_();
        }
        return false;
    }

private:
    std::function<void()> serve_;
    std::function<void()> wake_;
    int id_ = 0;
};

// The driver as other threads see it (to hand a Wake over).
std::atomic<QObject*> driverForThreads{nullptr};

class SharedTick {
public:
    static SharedTick& Instance() {
        static SharedTick tick;
        return tick;
    }

    void Join(CDialogBase* window, int id) {
        EnsureDriver();
        if (Find(window, id) != joiners_.end()) {
            Wake();
            return;
        }
        if (joiners_.empty()) {
            // A tick that was stopped starts its phase anew.
            anchor_ = Clock::now();
            planned_ = 0;
            driver_->Stop();
            joiners_.push_back({window, window, id, false, tickNumber_});
            PlanAt(1);
            return;
        }
        joiners_.push_back({window, window, id, false, tickNumber_ + BoundariesPassed()});
        Wake();
    }

    void Leave(const CDialogBase* window, int id, bool allIds) {
        joiners_.erase(std::remove_if(joiners_.begin(), joiners_.end(),
                                      [&](const Joiner& j) {
                                          return j.key == window && (allIds || j.id == id);
                                      }),
                       joiners_.end());
        if (joiners_.empty() && driver_ != nullptr) {
            driver_->Stop();
            planned_ = 0;
        }
    }

    bool Joined(const CDialogBase* window, int id) { return Find(window, id) != joiners_.end(); }

    // Marks timer id of window busy or not; whether it was.
    bool SetBusy(const CDialogBase* window, int id, bool busy) {
        const auto found = Find(window, id);
        if (found == joiners_.end()) {
            return false;
        }
        const bool was = found->busy;
        found->busy = busy;
        return was;
    }

    int Count() const { return static_cast<int>(joiners_.size()); }
    const QObject* Driver() const { return driver_; }
    long long Served() const { return served_; }
    bool Asleep() const { return driver_ == nullptr || !driver_->Active(); }

    void Wake() {
        if (joiners_.empty()) {
            return;
        }
        wakeRequested_ = true;
        PlanAt(1);
    }

    void Recheck() {
        if (joiners_.empty() || (planned_ != 0 && planned_ <= BoundariesPassed() + 1)) {
            return; // nothing to plan, or the next boundary is planned already
        }
        PlanAt(NearestDue());
    }

private:
    std::vector<Joiner>::iterator Find(const CDialogBase* window, int id) {
        return std::find_if(joiners_.begin(), joiners_.end(),
                            [&](const Joiner& j) { return j.key == window && j.id == id; });
    }

    void EnsureDriver() {
        if (driver_ != nullptr) {
            return;
        }
        // Never deleted: it lives as long as the process.
        driver_ = new TickDriver([this] { Serve(); }, [this] { Wake(); });
        driverForThreads.store(driver_);
        SetNoticeWakeHook(&AppTick::Wake);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->installEventFilter(driver_);
        }
        // A flag raised by a handler, or by code that pumps events itself, is found here
        // before the thread sleeps and whenever it wakes.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, driver_,
                             [this] { Recheck(); });
            QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, driver_,
                             [this] { Recheck(); });
        }
    }

    // Tick boundaries that have passed since the last served tick.
    long long BoundariesPassed() const {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - anchor_).count();
        return since < 0 ? 0 : since / AppTick::kIntervalMs;
    }

    // The number of the tick on which timer j next has work (kNotDue: none).
    static long long DueTick(const Joiner& j) {
        const int until = std::max(1, j.window->TicksUntilDue(j.id));
        return until >= AppTick::kNotDue ? AppTick::kNotDue : j.lastTick + until;
    }

    // The fewest ticks after the last served one until a window that is not busy has work.
    long long NearestDue() const {
        long long due = AppTick::kNotDue;
        for (const Joiner& j : joiners_) {
            if (!j.busy && !j.window.isNull()) {
                const long long tick = DueTick(j);
                if (tick != AppTick::kNotDue) {
                    due = std::min(due, std::max(1LL, tick - tickNumber_));
                }
            }
        }
        return due;
    }

    // Plans the tick ticks after the last served one (never one whose time has passed), unless
    // an earlier one is planned.
    void PlanAt(long long ticks) {
        if (ticks == AppTick::kNotDue || driver_ == nullptr) {
            return;
        }
        ticks = std::max(ticks, BoundariesPassed() + 1);
        if (planned_ != 0 && planned_ <= ticks && driver_->Active()) {
            return;
        }
        const auto deadline = anchor_ + std::chrono::milliseconds(ticks * AppTick::kIntervalMs);
        const auto ms =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        driver_->Arm(ms);
        planned_ = ticks;
    }

    void Serve() {
        if (joiners_.empty()) {
            return;
        }
        const long long number = tickNumber_ + std::max(planned_, 1LL);
        tickNumber_ = number;
        anchor_ = Clock::now();
        // Woken (input, a flag, a test's wait): every window has its tick. Otherwise the tick
        // came for the windows with work on it; the others have theirs left out and are told
        // when they next have one.
        const bool everyWindow = wakeRequested_;
        wakeRequested_ = false;
        // A restarted timer is a new timer to the event dispatcher: it fires again inside a nested
        // event loop one of the handlers below may run, so the other windows keep their ticks.
        planned_ = 0;
        PlanAt(1);
        const std::vector<Joiner> round = joiners_;
        for (const Joiner& planned : round) {
            auto found = Find(planned.key, planned.id);
            if (found == joiners_.end() || found->window.isNull()) {
                continue;
            }
            if (found->busy) {
                found->lastTick = std::max(found->lastTick, number);
                continue;
            }
            if (!everyWindow && DueTick(*found) > number) {
                continue;
            }
            const long long skipped = number - found->lastTick - 1;
            found->lastTick = std::max(found->lastTick, number);
            found->busy = true;
            const QPointer<CDialogBase> window = found->window;
            if (skipped > 0) {
                window->TicksSkipped(planned.id, static_cast<int>(skipped));
            }
            if (!window.isNull() && Find(planned.key, planned.id) != joiners_.end()) {
                window->ServeTimer(planned.id);
            }
            // The handler may have left the tick, or joined it again.
            found = Find(planned.key, planned.id);
            if (found != joiners_.end()) {
                found->busy = false;
            }
        }
        ++served_;
        driver_->Stop();
        planned_ = 0;
        if (!joiners_.empty()) {
            PlanAt(wakeRequested_ ? 1 : NearestDue());
        }
    }

    std::vector<Joiner> joiners_;
    long long served_ = 0;
    TickDriver* driver_ = nullptr;
    // The last served tick: its number and when it began (the phase of the ticks after it).
    long long tickNumber_ = 0;
    Clock::time_point anchor_ = Clock::now();
    // The tick the armed timer stands for, counted from the last served one (0: none armed).
    long long planned_ = 0;
    bool wakeRequested_ = false;
};

} // namespace

namespace AppTick {

void Join(CDialogBase* window, int id) {
    SharedTick::Instance().Join(window, id);
}

void Leave(const CDialogBase* window, int id) {
    SharedTick::Instance().Leave(window, id, false);
}

void Leave(const CDialogBase* window) {
    SharedTick::Instance().Leave(window, 0, true);
}

bool Joined(const CDialogBase* window, int id) {
    return SharedTick::Instance().Joined(window, id);
}

int JoinedCount() {
    return SharedTick::Instance().Count();
}

long long ServedTicks() {
    return SharedTick::Instance().Served();
}

bool IsTickObject(const QObject* object) {
    return object != nullptr && object == SharedTick::Instance().Driver();
}

void Wake() {
    QObject* driver = driverForThreads.load();
    if (driver == nullptr) {
        return; // no window has joined yet: the first one starts the tick
    }
    if (QThread::currentThread() != driver->thread()) {
        QMetaObject::invokeMethod(
            driver, [] { SharedTick::Instance().Wake(); }, Qt::QueuedConnection);
        return;
    }
    SharedTick::Instance().Wake();
}

void Recheck() {
    SharedTick::Instance().Recheck();
}

ServedMeanwhile::ServedMeanwhile(const CDialogBase* window, int id)
    : window_(window), id_(id), wasBusy_(SharedTick::Instance().SetBusy(window, id, false)) {}

ServedMeanwhile::~ServedMeanwhile() {
    SharedTick::Instance().SetBusy(window_, id_, wasBusy_);
}

bool Asleep() {
    return SharedTick::Instance().Asleep();
}

} // namespace AppTick
