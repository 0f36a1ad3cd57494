// Wakes the application tick (AppTick.h) when one of a set of descriptors turns readable, so
// that a tick that sleeps still serves an event source (the port watch's uevent and inotify
// descriptors). The owner's take function may read the events at once and keep the tick asleep
// for those that concern nobody; otherwise the tick's own work drains them. Until the owner
// gives the set again (Watch, after it has drained them), a descriptor that woke the tick is not
// watched, so an unread one cannot keep the thread busy. The descriptors are duplicated,
// so the owner may close its own at any time.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include <QSocketNotifier>

class ReadableWake : public QObject {
    Q_OBJECT

public:
    // take, when given, reads the events of a readable descriptor at once and says whether
    // the tick has work from them; the tick then wakes only for those that do.
    explicit ReadableWake(std::function<bool()> take = {}) : take_(std::move(take)) {}
    ~ReadableWake() override;
    ReadableWake(const ReadableWake&) = delete;
    ReadableWake& operator=(const ReadableWake&) = delete;

    // Watches fds from now on (replacing the set given before); an empty set watches nothing.
    // The same fds of the same generation (a number the owner changes whenever it opens its
    // descriptors anew) keep their notifiers, which watch again.
    void Watch(const std::vector<int>& fds, int generation);
    // How many descriptors are watched now (not counting one that woke the tick since).
    int Watching() const;
    // Whether a descriptor woke the tick since the set was given: its event waits to be drained.
    bool Woken() const;

private:
    struct Source {
        int fd; // the copy
        std::unique_ptr<QSocketNotifier> notifier;
    };
    void Clear();
    std::vector<Source> sources_;
    std::function<bool()> take_;
    std::vector<int> fds_;
    int generation_ = 0;
};
