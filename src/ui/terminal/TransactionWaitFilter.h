// Keeps the application still while a command transaction waits on the user-interface thread.
// The wait does not return to the event loop; it pumps events now and then through this filter
// so that the command line display repaints and Esc is seen. Meanwhile the filter lets paint
// and other window-system housekeeping through, notes Esc presses and releases in the key
// state, drops the repeats of a held key, and holds back every other input event and the timer
// ticks of our windows. When the wait ends the held events are delivered in their order, as a
// Windows program finds its queued messages after a blocking call; the ticks of one timer are
// folded into one.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QKeyEvent;

class TransactionWaitFilter : public QObject {
    Q_OBJECT

public:
    static TransactionWaitFilter& Instance();

    // Installs the filter (nothing when it is already in place).
    void Begin();
    // Removes the filter and posts the held events to their receivers (nothing when it is not in
    // place).
    void End();
    bool Active() const { return active_; }

    // Begin, then serve the events that are waiting, through the filter.
    void Pump();

    // Serves the events that are waiting, through the filter, and tells whether key was let go
    // or pressed anew among them: then a repeat of it that is still to be acted on came from a
    // key no longer held down. The filter stays in place only when it was in place before.
    bool KeyLetGoAhead(int key);

    // How many events are held now.
    int HeldCount() const { return static_cast<int>(held_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TransactionWaitFilter();

    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
        int timerId = 0; // a held timer tick; event is empty then
    };
    void HoldTimer(QObject* receiver, int timerId);
    void FollowWatchedKey(const QKeyEvent* event, bool repeat);
    // The last event held, when it is the release that belongs to this repeat.
    void DropHeldReleaseOf(const QKeyEvent* repeat);

    std::vector<HeldEvent> held_;
    bool active_ = false;
    // The key KeyLetGoAhead looks for, and what it saw of it.
    int watchedKey_ = 0;
    bool watchedReleased_ = false;
    bool watchedPressed_ = false;
};

// Ends the wait of the transaction filter when the scope is left, whatever way the send went.
class TransactionWaitScope {
public:
    TransactionWaitScope() = default;
    ~TransactionWaitScope() { TransactionWaitFilter::Instance().End(); }
    TransactionWaitScope(const TransactionWaitScope&) = delete;
    TransactionWaitScope& operator=(const TransactionWaitScope&) = delete;
};
