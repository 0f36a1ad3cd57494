/*
 * Plays the user's part in window tests and checks what each test leaves behind. Answer objects
 * enter themselves in process-wide lists that hold raw pointers, so each one removes itself at the
 * latest when it is destroyed. ModalAnswer reacts to real windows from a timer that fires inside
 * the modal event loop, while file dialog and message box answers are handed over by functions
 * installed in the window layer. Modal answers are taken newest first, the other two kinds oldest
 * first. The waiting helpers rest on WaitUntil, which runs the event loop between checks. The
 * lists have no lock, so all of this belongs on the GUI thread.
 */
#include "UiTestSupport.h"

#include "ProcessStateReset.h"
#include "terminal/TerminalGlobals.h"
#include "ui/fkey/CSetMem.h"
#include "ui/framework/AppTick.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/messages/SettingsWriteReport.h"
#include "ui/terminal/KeyStateTracker.h"
#include "ui/terminal/TerminalScreenGlobals.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// Answers armed and not yet answered, in the order they were armed.
std::vector<ModalAnswer*>& WaitingAnswers() {
    static std::vector<ModalAnswer*> waiting;
    return waiting;
}

// Windows taken by an answer, with the answer that took each.
struct Claim {
    // A QPointer turns null when the window is deleted, so a later window that happens to get the
    // same address does not count as claimed.
    QPointer<QWidget> window;
    const ModalAnswer* owner;
};
std::vector<Claim>& Claims() {
    static std::vector<Claim> claims;
    return claims;
}

bool Claimed(const QWidget* window) {
    for (const Claim& claim : Claims()) {
        if (claim.window == window) {
            return true;
        }
    }
    return false;
}

// Removing an answer that is no longer in the list does nothing, so Poll and the destructor can
// both call this.
void StopWaiting(const ModalAnswer* answer) {
    auto& waiting = WaitingAnswers();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), answer), waiting.end());
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Windows Qt makes for itself (tool tips and the like) are no windows of ours.
bool IsOurWindow(const QWidget* widget) {
    // Held as a QByteArray so that the comparison below is by content; className() returns a const
    // char*, and comparing two of those would compare addresses.
    const QByteArray name = widget->metaObject()->className();
    return name != "QTipLabel" && widget->windowType() != Qt::Desktop;
}

} // namespace

SeenLine SeenModal::Line(const QString& objectName) const {
    for (const SeenLine& line : lines) {
        if (line.objectName == objectName) {
            return line;
        }
    }
    return {};
}

// Copies everything out of the window, so the result can still be read after the window has closed
// and been deleted.
SeenModal ReadWindow(QWidget* window) {
    SeenModal seen;
    seen.found = true;
    seen.className = QString::fromLatin1(window->metaObject()->className());
    seen.caption = window->windowTitle();
    seen.frame = window->frameGeometry();
    seen.client = window->size();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        seen.lines.push_back({label->objectName(), label->text(), label->geometry()});
    }
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        seen.buttons << button->objectName();
        if (button->isDefault()) {
            seen.defaultButton = button->objectName();
        }
    }
    return seen;
}

// The modal window active now is remembered as ignored_, so an answer armed from within an open
// dialog waits for the next one opened on top of it. The timer also fires in the nested event loop
// of a modal window, which is how Poll gets to run while the call that opened the window is still
// blocked.
ModalAnswer::ModalAnswer(std::vector<ModalAction> actions, int timeoutMs)
    : actions_(std::move(actions)), ignored_(QApplication::activeModalWidget()), armedAt_(NowMs()),
      timeoutMs_(timeoutMs) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
    WaitingAnswers().push_back(this);
}

// The entry in the waiting list has to go as well as the timer: a dead answer left at the back
// would keep every older answer from getting its turn. Dropping the claims lets another answer
// take the window if it is still open.
ModalAnswer::~ModalAnswer() {
    poll_.stop();
    StopWaiting(this);
    auto& claims = Claims();
    claims.erase(std::remove_if(claims.begin(), claims.end(),
                                [this](const Claim& claim) { return claim.owner == this; }),
                 claims.end());
}

void ModalAnswer::Poll() {
    if (busy_ || done_) {
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    // Only the newest waiting answer may act. With A armed and then B, back() is B, and A keeps
    // returning below until B has left the list.
    const bool myTurn = !WaitingAnswers().empty() && WaitingAnswers().back() == this;
    if (modal == nullptr || modal == ignored_ || !modal->isVisible() || Claimed(modal) || !myTurn) {
        // The time runs from arming, also while newer answers are ahead in the list, so an answer
        // meant for a later window needs a timeout that covers the earlier ones too. Giving up
        // leaves done_ false and passes the turn to the next older answer.
        if (NowMs() - armedAt_ > timeoutMs_) {
            poll_.stop();
            StopWaiting(this);
            ADD_FAILURE() << "no modal window appeared within " << timeoutMs_ << " ms";
        }
        return;
    }
    busy_ = true;
    poll_.stop();
    // Both lists are updated before any action runs, because a click may open a second modal
    // window and not return until that one closes. Leaving the waiting list lets the next older
    // answer handle the second window from the nested loop, and the claim keeps that answer off
    // this one.
    StopWaiting(this);
    Claims().push_back({modal, this});
    seenAfterMs_ = NowMs() - armedAt_;
    seen_ = ReadWindow(modal);
    if (onSeen_) {
        onSeen_(modal);
    }
    RunActions(modal);
    // Set even when RunActions gave up early, so Answered() means that a window was taken and
    // handled, not that each action succeeded.
    done_ = true;
    busy_ = false;
    // A window that should have closed and did not would hold the test for ever: close it by
    // force once the time is up and fail.
    watchdog_.setSingleShot(true);
    // The lambda holds the window through a QPointer, since the actions have usually closed and
    // perhaps deleted it by now. The timer is a member, so the check lapses when the answer is
    // destroyed first.
    QObject::connect(&watchdog_, &QTimer::timeout, [target = QPointer<QWidget>(modal)] {
        if (!target.isNull() && target->isVisible()) {
            ADD_FAILURE() << "the answered window is still open";
            target->hide();
        }
    });
    watchdog_.start(timeoutMs_);
}

// Any action may close or delete the window, so it is checked again before each one. Closing it
// with the last action is the normal end; closing it earlier fails the test and skips the rest.
void ModalAnswer::RunActions(QWidget* window) {
    const QPointer<QWidget> target(window);
    for (const ModalAction& action : actions_) {
        if (target.isNull() || !target->isVisible()) {
            ADD_FAILURE() << "the window was gone before all actions ran";
            return;
        }
        switch (action.kind) {
        case ModalAction::Kind::Button: {
            auto* button = target->findChild<QPushButton*>(action.objectName);
            if (button == nullptr) {
                ADD_FAILURE() << "no button " << action.objectName.toStdString();
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        case ModalAction::Kind::Key: {
            // QWidget::focusWidget() gives the child that last received setFocus within this
            // window, so the key finds its target even when the window is not the active one.
            QWidget* focus =
                target->focusWidget() != nullptr ? target->focusWidget() : target.data();
            QTest::keyClick(focus, static_cast<Qt::Key>(action.key));
            break;
        }
        case ModalAction::Kind::CloseBox:
            target->close();
            break;
        case ModalAction::Kind::Click: {
            QWidget* widget = action.objectName.isEmpty()
                                  ? target.data()
                                  : target->findChild<QWidget*>(action.objectName);
            if (widget == nullptr) {
                ADD_FAILURE() << "no widget " << action.objectName.toStdString();
                return;
            }
            QTest::mouseClick(widget, Qt::LeftButton);
            break;
        }
        case ModalAction::Kind::Wait:
            QTest::qWait(action.waitMs);
            break;
        }
    }
}

// run blocks until the modal window closes, so the answer must exist before it. If run returns
// without having opened one, the expectation fails at once instead of waiting for the answer's
// timeout.
SeenModal AnswerWhile(const std::function<void()>& run, std::vector<ModalAction> actions,
                      const QString& shotName) {
    ModalAnswer answer(std::move(actions));
    if (!shotName.isEmpty()) {
        answer.SetOnSeen([shotName](QWidget* window) { SaveShot(window, shotName); });
    }
    run();
    EXPECT_TRUE(answer.Answered()) << "the modal window was not answered";
    return answer.Seen();
}

QPoint CentredBeforeShown(const SeenModal& seen) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary != nullptr ? primary->geometry().topLeft() : QPoint();
    return origin + CenteredWindowPosition(PrimaryScreenSize(), seen.client);
}

// Text exactly as wide as its label counts as fitting: 100 pixels in a label of 100 pass, 101 are
// listed.
QStringList ClippedLines(QWidget* window) {
    QStringList clipped;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() &&
            label->fontMetrics().horizontalAdvance(label->text()) > label->width()) {
            clipped << label->objectName();
        }
    }
    return clipped;
}

// pred is tested before the first wait, so a condition that already holds returns without running
// the event loop. It is tested once more after the time is up, which catches a change made during
// the last wait. It runs many times and must therefore be repeatable.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs) {
            return pred();
        }
        QTest::qWait(5);
    }
    return true;
}

// The file dialog answers armed and not yet used, oldest first.
struct FileDialogAnswers {
    static std::vector<FileDialogAnswer*>& Armed() {
        static std::vector<FileDialogAnswer*> armed;
        return armed;
    }
    static QString Answer(const FileDialogRequest& request) {
        if (Armed().empty()) {
            ADD_FAILURE() << "a file dialog \"" << request.title.toStdString()
                          << "\" was asked for with no answer armed";
            return {};
        }
        FileDialogAnswer* answer = Armed().front();
        // Taken off the list before it is filled in, so each answer serves one dialog and the next
        // request goes to the next one armed.
        Armed().erase(Armed().begin());
        answer->seen_ = request;
        answer->answered_ = true;
        return answer->path_;
    }
};

FileDialogAnswer::FileDialogAnswer(QString path) : path_(std::move(path)) {
    // Once installed, no test ever reaches a real file dialog.
    SetFileDialogAnswerer(&FileDialogAnswers::Answer);
    FileDialogAnswers::Armed().push_back(this);
}

FileDialogAnswer::~FileDialogAnswer() {
    auto& armed = FileDialogAnswers::Armed();
    armed.erase(std::remove(armed.begin(), armed.end(), this), armed.end());
}

// The message box answers armed and not yet used, oldest first; the seam is installed only
// while there are some.
struct MessageBoxAnswers {
    static std::vector<MessageBoxAnswer*>& Armed() {
        static std::vector<MessageBoxAnswer*> armed;
        return armed;
    }
    // Runs when an answer is used and again from its destructor; the second call finds nothing to
    // erase. Removing the last armed answer also uninstalls the seam, which is what lets later
    // boxes appear as real windows.
    static void Take(MessageBoxAnswer* answer) {
        auto& armed = Armed();
        armed.erase(std::remove(armed.begin(), armed.end(), answer), armed.end());
        if (armed.empty()) {
            SetMessageBoxAnswerer({});
        }
    }
    static QString Answer(const MessageBoxShown& shown) {
        // front() needs a list that is not empty. That holds because the constructor adds its
        // answer before installing this function, and Take uninstalls it together with the last
        // entry.
        MessageBoxAnswer* answer = Armed().front();
        Take(answer);
        answer->seen_ = shown;
        answer->answered_ = true;
        if (!shown.buttons.isEmpty() && !shown.buttons.contains(answer->button_)) {
            ADD_FAILURE() << "the box \"" << shown.caption.toStdString() << "\" has no button \""
                          << answer->button_.toStdString() << "\"";
        }
        return answer->button_;
    }
};

MessageBoxAnswer::MessageBoxAnswer(QString button) : button_(std::move(button)) {
    MessageBoxAnswers::Armed().push_back(this);
    SetMessageBoxAnswerer(&MessageBoxAnswers::Answer);
}

MessageBoxAnswer::~MessageBoxAnswer() {
    MessageBoxAnswers::Take(this);
}

void ResetWindowState(const SettingsRecord& settings) {
    ResetProcessState(settings);
    ClearTerminalScreenGlobals();
    KeyStateTracker::Instance().Reset();
    FunctionKeyTableRect = QRect();
    ResetSettingsWriteReport();
}

// The flag is read afresh through the reference on each check, so it has to outlive the wait; a
// copy would never change.
bool WaitForFlag(const bool& flag, bool value, int timeoutMs) {
    return WaitUntil([&] { return flag == value; }, timeoutMs);
}

bool WaitForDeletion(const QPointer<QObject>& pointer, int timeoutMs) {
    return WaitUntil(
        [&] {
            // processEvents() by itself leaves deleteLater() requests queued, so they are
            // delivered explicitly before the pointer is looked at.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return pointer.isNull();
        },
        timeoutMs);
}

void TypeCommand(QWidget* screen, const QString& command) {
    QTest::keyClicks(screen, command);
    QTest::keyClick(screen, Qt::Key_Return);
}

// lines is the total in the log, not the number this command adds: with 2 lines already there and
// a command that writes 3, pass 5. The match is exact, so a log that has grown past the number
// does not satisfy the wait.
bool TypeCommandForLogLines(QWidget* screen, const QString& command, int lines, int timeoutMs) {
    TypeCommand(screen, command);
    return WaitUntil([lines] { return OperationLog.LogLineCount == lines; }, timeoutMs);
}

bool NextTick(int timeoutMs) {
    // The round running now may have served some windows already: wait for the one after it.
    // A tick with nothing due sleeps: the test's wait is the reason for these two.
    const long long target = AppTick::ServedTicks() + 2;
    return WaitUntil(
        [target] {
            AppTick::Wake();
            return AppTick::ServedTicks() >= target;
        },
        timeoutMs);
}

QLabel* WindowDriver::Label(const QString& name) const {
    return Find<QLabel>(name);
}

QPushButton* WindowDriver::Button(const char* name) const {
    return Find<QPushButton>(QString::fromLatin1(name));
}

QWidget* WindowDriver::KeyTarget() const {
    QWidget* window = window_.data();
    if (window == nullptr) {
        return nullptr;
    }
    QWidget* focus = window->focusWidget();
    return focus != nullptr ? focus : window;
}

void WindowDriver::Press(Qt::Key key, Qt::KeyboardModifiers modifiers) const {
    // Needs a window that still exists, as KeyTarget gives nullptr once it is gone.
    QTest::keyClick(KeyTarget(), key, modifiers);
}

void WindowDriver::Type(const QString& text) const {
    // The target is looked up once, so the whole text goes to the control that had the focus at
    // the start, even if a character moves the focus.
    QTest::keyClicks(KeyTarget(), text);
}

void WindowDriver::Click(const QString& name) const {
    if (QWidget* control = Find<QWidget>(name)) {
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
    }
}

void WindowDriver::Enter(const QString& name, const QString& text) const {
    QWidget* control = Find<QWidget>(name);
    if (control == nullptr) {
        return;
    }
    control->setFocus();
    // Delete alone would remove a single character at the cursor, so the whole content is selected
    // first.
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(control, Qt::Key_Delete);
    QTest::keyClicks(control, text);
}

bool WindowDriver::Choose(const QString& name, const QString& text) const {
    auto* list = Find<QComboBox>(name);
    if (list == nullptr) {
        return false;
    }
    const int index = list->findText(text);
    // findText returns -1 when no item matches. This case only returns false, whereas a missing
    // list has already been reported as a failure by Find.
    if (index < 0) {
        return false;
    }
    list->setFocus();
    // Up to the first item (Home would move the cursor of an edit field instead), then down.
    for (int i = 0; i < list->count() && list->currentIndex() > 0; ++i) {
        QTest::keyClick(list, Qt::Key_Up);
    }
    while (list->currentIndex() < index) {
        // A Down that changes nothing means the end of the list was reached, and without this
        // check the loop would never finish. Down also skips disabled items: if item 2 is wanted
        // but disabled, the index goes from 1 to 3 and the result is false.
        const int before = list->currentIndex();
        QTest::keyClick(list, Qt::Key_Down);
        if (list->currentIndex() == before) {
            break;
        }
    }
    return list->currentIndex() == index;
}

void SaveShot(QWidget* window, const QString& name) {
    const char* dir = std::getenv("VEXAL_SHOT_DIR");
    if (dir == nullptr || !QDir(QString::fromLocal8Bit(dir)).exists()) {
        return;
    }
    window->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

void UiTest::SetUp() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    // These raw pointers may dangle by the time TearDown runs, so they may only be compared, never
    // dereferenced.
    before_ = QSet<QWidget*>(windows.begin(), windows.end());
}

void UiTest::TearDown() {
    // Windows that delete themselves do it from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (before_.contains(window) || !IsOurWindow(window)) {
            continue;
        }
        // A hidden window that has a parent is let pass, since its parent will delete it.
        if (window->isVisible() || window->parentWidget() == nullptr) {
            ADD_FAILURE() << "window left behind: " << window->metaObject()->className() << " \""
                          << window->windowTitle().toStdString() << "\"";
            window->hide();
            // Deletion is put off because the list being walked holds raw pointers: deleting a
            // window here would also delete its child windows, which may come later in the list.
            window->deleteLater();
        }
    }
    // Carries out the deletions just requested, so that the next test's SetUp does not record
    // these windows as existing ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
