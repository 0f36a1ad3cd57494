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

    std::vector<HeldEvent> held_;
    bool active_ = false;
};

// Ends the wait of the transaction filter when the scope is left, whatever way the send went.
class TransactionWaitScope {
public:
    TransactionWaitScope() = default;
    ~TransactionWaitScope() { TransactionWaitFilter::Instance().End(); }
    TransactionWaitScope(const TransactionWaitScope&) = delete;
    TransactionWaitScope& operator=(const TransactionWaitScope&) = delete;
};
