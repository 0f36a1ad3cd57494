// The keyboard state the terminal screen reads at any moment, as a Windows program reads the
// system's key state: whether Esc is held down now, and the one application-wide Insert toggle
// (off at start, flipped by every Insert press) that chooses insert or overwrite mode. An
// application event filter keeps both up to date from the key events of every window.
#pragma once

#include <QObject>

class QEvent;
class QKeyEvent;

class KeyStateTracker : public QObject {
    Q_OBJECT

public:
    // The application's tracker; installed as an application event filter on first use.
    static KeyStateTracker& Instance();

    // Esc is down: a press set it and no release (other than an auto-repeat one) followed.
    bool EscapeDown() const { return escapeDown_; }
    // Esc is down and this press has not ended a wait yet: true once per press, so a held Esc
    // aborts one exchange, not also the next one that starts while it is still held.
    bool TakeEscapePress();
    // The Insert toggle: true means overwrite mode.
    bool InsertToggled() const { return insertToggled_; }

    // Feeds one key event. Esc: a press sets, a release that is not an auto-repeat clears (and
    // lets the next press abort again).
    // Insert: a press that is not an auto-repeat flips the toggle. Other keys change nothing.
    // The same event seen again as it travels up from a control to its window counts once.
    void NoteKey(const QKeyEvent* event);

    // Esc up and the toggle off, as at program start.
    void Reset();

    // Puts the filter in front of the application filters installed so far (the windows' own
    // key filters among them), so that a key a window swallows still changes the key state.
    void InstallFirst();

signals:
    // The Insert toggle flipped, in whichever window Insert was pressed.
    void InsertToggleChanged(bool toggled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyStateTracker();

    bool escapeDown_ = false;
    bool escapeTaken_ = false; // the press now down has aborted an exchange
    bool insertToggled_ = false;
    // The last key event noted, so that its propagation to the parents is not noted again.
    struct NotedKey {
        const QEvent* event = nullptr;
        int type = 0;
        int key = 0;
        unsigned modifiers = 0;
        bool autoRepeat = false;
        bool operator==(const NotedKey&) const = default;
    };
    NotedKey lastNoted_;
};
