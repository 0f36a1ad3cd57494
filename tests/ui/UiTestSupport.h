// Helpers of the window tests: answering the next modal window like a user, driving a window by
// the object names of its controls, waiting with the event loop running for a condition (a flag,
// a deleted window, the next tick), and checking that a test left no window behind.
#pragma once

#include "settings/SettingsRecord.h"
#include "ui/framework/FileDialogs.h"
#include "ui/framework/MessageBoxAnswers.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>
#include <vector>

// Readable values in failure messages.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << " x " << s.height();
}
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << "\"" << s.toStdString() << "\"";
}

class QLabel;
class QPushButton;

// One thing a user does to a modal window.
struct ModalAction {
    enum class Kind { Button, Key, CloseBox, Click, Wait };
    Kind kind = Kind::Wait;
    QString objectName; // Button: the push button; Click: any widget (empty: the window)
    int key = 0;        // Key: a Qt::Key, sent to the window's focus widget (or the window)
    int waitMs = 0;     // Wait: pause with the event loop running

    static ModalAction Button(const QString& name) { return {Kind::Button, name, 0, 0}; }
    static ModalAction Key(int qtKey) { return {Kind::Key, {}, qtKey, 0}; }
    static ModalAction CloseBox() { return {Kind::CloseBox, {}, 0, 0}; }
    static ModalAction Click(const QString& name = {}) { return {Kind::Click, name, 0, 0}; }
    static ModalAction Wait(int ms) { return {Kind::Wait, {}, 0, ms}; }
};

// A text control of the answered window as it stood when the window appeared.
struct SeenLine {
    QString objectName;
    QString text;
    QRect geometry; // relative to the window's client area
};

// What the window showed when it appeared.
struct SeenModal {
    bool found = false;
    QString className;
    QString caption;
    QRect frame;                 // outer rectangle on the screen
    QSize client;                // client size
    std::vector<SeenLine> lines; // every QLabel of the window, in creation order
    QStringList buttons;         // object names of the push buttons
    QString defaultButton;       // object name of the default push button

    // The line with that object name; an empty line when there is none.
    SeenLine Line(const QString& objectName) const;
};

// Arm before the call that opens a modal window. It waits (polling every 10 ms, up to
// timeoutMs) for a modal window other than the one active when it was armed, records what it
// shows, optionally runs the OnSeen function on it, then performs the actions in order. A window
// still open timeoutMs after its answer is hidden by force (ending its modal run) and fails.
// Each window is answered once. With several answers armed at a time, the one armed last takes
// the first window, the one armed before it the next, and so on: an answer armed close to the
// call (AnswerWhile) takes that call's window, one armed earlier a window that follows.
class ModalAnswer {
public:
    explicit ModalAnswer(std::vector<ModalAction> actions, int timeoutMs = 10000);
    ~ModalAnswer();
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Runs on the window once it is seen, before the actions (for example to grab a picture).
    void SetOnSeen(std::function<void(QWidget*)> onSeen) { onSeen_ = std::move(onSeen); }

    const SeenModal& Seen() const { return seen_; }
    bool Answered() const { return done_; }
    // Milliseconds from arming to the moment the window was seen.
    qint64 SeenAfterMs() const { return seenAfterMs_; }

private:
    void Poll();
    void RunActions(QWidget* window);

    std::vector<ModalAction> actions_;
    std::function<void(QWidget*)> onSeen_;
    QPointer<QWidget> ignored_;
    QTimer poll_;
    QTimer watchdog_;
    qint64 armedAt_ = 0;
    qint64 seenAfterMs_ = -1;
    int timeoutMs_;
    bool busy_ = false;
    bool done_ = false;
    SeenModal seen_;
};

// Arm before the call that asks for a file (AskFileToOpen, AskFileToSave): the next file dialog
// is answered with path (empty: Cancel) without showing, and what it was asked to show is kept.
// Answers armed at a time are taken in the order they were armed. A file dialog asked for while
// no answer is armed fails the test and is cancelled.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(QString path);
    ~FileDialogAnswer();
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    bool Answered() const { return answered_; }
    const FileDialogRequest& Seen() const { return seen_; }

private:
    friend struct FileDialogAnswers;
    QString path_;
    FileDialogRequest seen_;
    bool answered_ = false;
};

// Arm before the call that shows a message box (a CMessageDialog window or the stock box): the
// next box is answered as if button (an object name) had been pressed, without appearing, and
// what it would have shown is kept. Answers armed at a time are taken in the order they were
// armed; while none is armed, boxes appear as usual (for ModalAnswer). A box that has no such
// button fails the test and ends as Esc would end it.
class MessageBoxAnswer {
public:
    explicit MessageBoxAnswer(QString button = QStringLiteral("okButton"));
    ~MessageBoxAnswer();
    MessageBoxAnswer(const MessageBoxAnswer&) = delete;
    MessageBoxAnswer& operator=(const MessageBoxAnswer&) = delete;

    bool Answered() const { return answered_; }
    const MessageBoxShown& Seen() const { return seen_; }

private:
    friend struct MessageBoxAnswers;
    QString button_;
    MessageBoxShown seen_;
    bool answered_ = false;
};

// Arms a ModalAnswer with actions, calls run (which opens the modal window and returns when it
// closed) and hands back what the window showed; fails the test when no window was answered.
// When shotName is given, the window's picture is saved by SaveShot.
SeenModal AnswerWhile(const std::function<void()>& run, std::vector<ModalAction> actions,
                      const QString& shotName = {});

// Reads a window the same way ModalAnswer does.
SeenModal ReadWindow(QWidget* window);

// Where CenterWindowOnScreen puts the frame of a window it placed during the window's
// initialisation: the frame is not known before the window is first shown, so the client size
// counts.
QPoint CentredBeforeShown(const SeenModal& seen);

// Object names of the text controls of window whose text is wider than the control.
QStringList ClippedLines(QWidget* window);

// Runs the event loop until pred holds or timeoutMs passed; returns pred's last value.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs);

// Runs the event loop until flag has value (the windows' ticks run meanwhile); returns whether
// it came within timeoutMs.
bool WaitForFlag(const bool& flag, bool value, int timeoutMs = 5000);
// Runs the event loop, deferred deletions included, until the object behind pointer is gone.
bool WaitForDeletion(const QPointer<QObject>& pointer, int timeoutMs = 5000);
template <class T> bool WaitForDeletion(const QPointer<T>& pointer, int timeoutMs = 5000) {
    return WaitForDeletion(QPointer<QObject>(pointer.data()), timeoutMs);
}
// Runs the event loop until the application tick has served every window once more after this
// call (requests raised before the call have been seen by their windows then).
bool NextTick(int timeoutMs = 5000);

// Types command into the terminal screen and presses Return, as its user does.
void TypeCommand(QWidget* screen, const QString& command);
// Types command as TypeCommand does, then runs the event loop until the operation log holds
// lines lines; false when it did not within timeoutMs.
bool TypeCommandForLogLines(QWidget* screen, const QString& command, int lines,
                            int timeoutMs = 8000);

// Drives one window the way a user does: controls are found by object name, keys go to the
// control with the focus, clicks to the middle of a control. A test fixture may derive from it
// and call Drive once its window is open.
class WindowDriver {
public:
    WindowDriver() = default;
    explicit WindowDriver(QWidget* window) : window_(window) {}

    void Drive(QWidget* window) { window_ = window; }
    QWidget* Window() const { return window_.data(); }

    // The control of the window with that object name and type; nullptr (and a test failure)
    // when there is none.
    template <class T> T* Find(const QString& name) const {
        T* control = FindChildOf<T>(name);
        if (control == nullptr) {
            ADD_FAILURE() << "no control " << name.toStdString() << " of that type";
        }
        return control;
    }
    QLabel* Label(const QString& name) const;
    QPushButton* Button(const char* name) const;

    // The focus widget of the window, else the window.
    QWidget* KeyTarget() const;
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    void Type(const char* text) const { Type(QString::fromLatin1(text)); }
    void Type(const QString& text) const;
    // A left click in the middle of the named control (any widget: button, check box, radio).
    void Click(const QString& name) const;
    // Gives the named control the focus, empties it (select all, delete) and types text.
    void Enter(const QString& name, const QString& text) const;
    // Chooses the item with that text in the named drop-down list with the keyboard (Up to the
    // first item, then Down), as a user does; false when the list has no such item.
    bool Choose(const QString& name, const QString& text) const;

private:
    template <class T> T* FindChildOf(const QString& name) const;

    QPointer<QWidget> window_;
};

template <class T> T* WindowDriver::FindChildOf(const QString& name) const {
    QWidget* window = window_.data();
    return window == nullptr ? nullptr : window->template findChild<T*>(name);
}

// Saves window.grab() as dir/name.png when the folder named by VEXAL_SHOT_DIR exists (so the
// pictures can be looked at); does nothing otherwise.
void SaveShot(QWidget* window, const QString& name);

// Puts the whole process state back to a fresh start for a window test: ResetProcessState
// (tests/support/ProcessStateReset.h) with settings as CurrentSettings, and the window layer's
// share (the kept terminal-screen rectangle, the key state).
void ResetWindowState(const SettingsRecord& settings = SettingsRecord{});

// Base of window tests: at the end of each test, fails when a top-level window made during the
// test is still visible or still exists without a parent, and deletes it.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    QSet<QWidget*> before_;
};
