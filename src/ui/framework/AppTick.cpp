#include "ui/framework/AppTick.h"

#include "ui/framework/CDialogBase.h"

#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

struct Joiner {
    const CDialogBase* key;
    QPointer<CDialogBase> window;
    int id;
    bool busy;
};

// The object whose timer events are the ticks. Every event it receives is one tick, also one
// held back during a command's wait and delivered afterwards with the number of a timer it has
// since replaced.
class TickDriver : public QObject {
public:
    explicit TickDriver(std::function<void()> serve) : serve_(std::move(serve)) {}

    void Start() {
        Stop();
        id_ = startTimer(AppTick::kIntervalMs, Qt::PreciseTimer);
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

private:
    std::function<void()> serve_;
    int id_ = 0;
};

class SharedTick {
public:
    static SharedTick& Instance() {
        static SharedTick tick;
        return tick;
    }

    void Join(CDialogBase* window, int id) {
        if (Find(window, id) == joiners_.end()) {
            joiners_.push_back({window, window, id, false});
        }
        if (driver_ == nullptr) {
            // Never deleted: it lives as long as the process.
            driver_ = new TickDriver([this] { Serve(); });
        }
        if (!driver_->Active()) {
            driver_->Start();
        }
    }

    void Leave(const CDialogBase* window, int id, bool allIds) {
        joiners_.erase(std::remove_if(joiners_.begin(), joiners_.end(),
                                      [&](const Joiner& j) {
                                          return j.key == window && (allIds || j.id == id);
                                      }),
                       joiners_.end());
        if (joiners_.empty() && driver_ != nullptr) {
            driver_->Stop();
        }
    }

    bool Joined(const CDialogBase* window, int id) { return Find(window, id) != joiners_.end(); }

    int Count() const { return static_cast<int>(joiners_.size()); }
    const QObject* Driver() const { return driver_; }
    long long Served() const { return served_; }

private:
    std::vector<Joiner>::iterator Find(const CDialogBase* window, int id) {
        return std::find_if(joiners_.begin(), joiners_.end(),
                            [&](const Joiner& j) { return j.key == window && j.id == id; });
    }

    void Serve() {
        // A restarted timer is a new timer to the event dispatcher: it fires again inside a nested
        // event loop one of the handlers below may run, so the other windows keep their ticks.
        if (joiners_.empty()) {
            return;
        }
        driver_->Start();
        const std::vector<Joiner> round = joiners_;
        for (const Joiner& planned : round) {
            auto found = Find(planned.key, planned.id);
            if (found == joiners_.end() || found->busy || found->window.isNull()) {
                continue;
            }
            found->busy = true;
            const QPointer<CDialogBase> window = found->window;
            window->ServeTimer(planned.id);
            // The handler may have left the tick, or joined it again.
            found = Find(planned.key, planned.id);
            if (found != joiners_.end()) {
                found->busy = false;
            }
        }
        ++served_;
        if (joiners_.empty()) {
            driver_->Stop();
        }
    }

    std::vector<Joiner> joiners_;
    long long served_ = 0;
    TickDriver* driver_ = nullptr;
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

} // namespace AppTick
