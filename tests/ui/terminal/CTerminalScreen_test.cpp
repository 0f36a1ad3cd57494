// The terminal screen on the offscreen platform: real widgets driven with keys and clicks, and
// real exchanges with devsim as the port.
#include "ScreenLogScope.h"
#include "ui/terminal/CTerminalScreen.h"

#include "ScreenTestDevice.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "ui/framework/UiClock.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/terminal/CommandLineDisplay.h"
#include "ui/terminal/KeyStateTracker.h"
#include "ui/terminal/TerminalScreenGlobals.h"
#include "ui/terminal/TransactionWaitFilter.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

const QString kNoPort = QStringLiteral("Vexal - Terminal Screeen (NONE)  N- INS");

// Fills the log with n lines "line k" (k from 1), as transactions would have left them.
void FillLog(int n) {
    ClearLogEntries(OperationLog);
    for (int k = 1; k <= n; ++k) {
        AppendLogLine(OperationLog, "line " + std::to_string(k) + "\r");
    }
    OperationLog.LogTopLine = n > kLogViewLines ? n - kLogViewLines : 0;
}

// The terminal screen with its tick callable at once: a test serves one tick and the events it
// posted by itself, without the application tick in between.
class TickedScreen : public CTerminalScreen {
public:
    using CTerminalScreen::CTerminalScreen;
    void Tick() { OnTimer(kTickTimer); }
    // Ticks until the command line display changes (at most one blink period); whether it did.
    bool TickUntilBlink() {
        const std::string shown = DisplayText();
        for (int i = 0; i < 3 && DisplayText() == shown; ++i) {
            Tick();
            QCoreApplication::sendPostedEvents();
        }
        return DisplayText() != shown;
    }
};

// Every area painted in one window while it records, in the window's coordinates.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintedArea() override { qApp->removeEventFilter(this); }
    QRegion area;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Paint && widget != nullptr &&
            (widget == window_ || window_->isAncestorOf(widget))) {
            area += static_cast<QPaintEvent*>(event)->region().translated(
                widget->mapTo(window_, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

class TerminalScreenTest : public UiTest, protected WindowDriver {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResetScreenTestState();
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override {
        if (!screen_.isNull()) {
            screen_->close();
        }
        device_.Stop();
        UiTest::TearDown();
    }

    CTerminalScreen* Open() {
        screen_ = new CTerminalScreen(CurrentSettings, Session);
        screen_->ShowModeless(&TerminalScreenOpen);
        Drive(screen_);
        screen_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen_));
        return screen_;
    }

    // Opens the screen and lets it settle: the screen this opening replaced raised a refresh as
    // it closed, which the new one serves on a tick with a repaint of everything. The view of
    // the log's lines, with the pitch of its lines; nullptr (and a failure) when it did not.
    QWidget* OpenSettledLogView(int& pitch) {
        Open();
        if (!WaitUntil([] { return !TerminalRefreshRequest; }, 10000)) {
            ADD_FAILURE() << "the opening's refresh was not served";
            return nullptr;
        }
        screen_->repaint();
        auto* view = screen_->findChild<QWidget*>(QStringLiteral("logLines"));
        if (view == nullptr) {
            ADD_FAILURE() << "no view logLines";
            return nullptr;
        }
        pitch = Label(QStringLiteral("logLine1"))->y() - Label(QStringLiteral("logLine0"))->y();
        return view;
    }

    // devsim connected as the port; skips the test when devsim was not built.
    bool Connect(const QStringList& options = {}) {
        if (!device_.Start(options) || !device_.Connect()) {
            ADD_FAILURE() << device_.Error().toStdString();
            return false;
        }
        return true;
    }

    QString Line(int i) const { return Label(QStringLiteral("logLine%1").arg(i))->text(); }
    QStringList Lines(int n) const {
        QStringList lines;
        for (int i = 0; i < n; ++i) {
            lines << Line(i);
        }
        return lines;
    }
    QString Caption() const { return screen_->windowTitle(); }

    TickedScreen* OpenTicked() {
        auto* screen = new TickedScreen(CurrentSettings, Session);
        screen_ = screen;
        screen->ShowModeless(&TerminalScreenOpen);
        Drive(screen);
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen));
        QCoreApplication::sendPostedEvents();
        return screen;
    }

    QPointer<CTerminalScreen> screen_;
    ScreenTestDevice device_;
};

// ---------------------------------------------------------------------------------------------
// Sending

TEST_F(TerminalScreenTest, EnterSendsTheCommandLineAndTheLogShowsTheExchange) {
    if (!Connect()) {
        return;
    }
    Open();
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (COM7)  N- INS"));
    Type("ID?");
    Press(Qt::Key_Return);
    EXPECT_EQ(Lines(4), (QStringList{"[ID?]", "VEXAL DEVSIM 1.0", "", ""}));
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (COM7)  N- INS  [ 1-3  ]"));
    EXPECT_EQ(CommandLine, "ID?"); // AUTO_CLR "OFF" keeps it

    // Ten more exchanges: the view follows the end of the log and so does the caption.
    for (int i = 0; i < 10; ++i) {
        Press(Qt::Key_Z, Qt::ControlModifier);
        Type(("ECHO N" + std::to_string(i)).c_str());
        Press(Qt::Key_Return);
    }
    EXPECT_EQ(OperationLog.LogLineCount, 33);
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (COM7)  N- INS  [ 2-33  ]"));
    EXPECT_EQ(Line(0), QStringLiteral("VEXAL DEVSIM 1.0"));
    EXPECT_EQ(Line(29), QStringLiteral("[ECHO N9]"));
    EXPECT_EQ(Line(30), QStringLiteral("N9"));
    EXPECT_EQ(Line(31), QString());
}

TEST_F(TerminalScreenTest, SendButtonAndAutoClear) {
    if (!Connect()) {
        return;
    }
    CurrentSettings.AUTO_CLR = "ON";
    Open();
    Type("ECHO FROM BUTTON");
    QTest::mouseClick(Button("buttonSend"), Qt::LeftButton);
    EXPECT_EQ(Lines(3), (QStringList{"[ECHO FROM BUTTON]", "FROM BUTTON", ""}));
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);
    // F11 recalls what was sent.
    Press(Qt::Key_F11);
    EXPECT_EQ(CommandLine, "ECHO FROM BUTTON");
    EXPECT_EQ(CommandCursor, 16);
}

TEST_F(TerminalScreenTest, WithoutButtonsEnterIsTheWayToSend) {
    CurrentSettings.FUNC_KEY = "OFF";
    if (!Connect()) {
        return;
    }
    Open();
    QTest::keyClicks(screen_.data(), QStringLiteral("ECHO KEYS"));
    QTest::keyClick(screen_.data(), Qt::Key_Enter); // the keypad's Enter
    EXPECT_EQ(Lines(3), (QStringList{"[ECHO KEYS]", "KEYS", ""}));
}

TEST_F(TerminalScreenTest, EmptyCommandIsNotSentWithoutEnblNull) {
    if (!Connect()) {
        return;
    }
    Open();
    Press(Qt::Key_Return);
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (COM7)  N- INS"));
}

TEST_F(TerminalScreenTest, EnterWithoutPortShowsTheErrorEvenWithAnEmptyCommandLine) {
    CurrentSettings.COM_PORT = "COM3";
    Open();
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (COM3-NC)  N- INS"));
    const SeenModal seen = AnswerWhile([this] { Press(Qt::Key_Return); },
                                       {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error   "));
    EXPECT_EQ(seen.Line(QStringLiteral("middleLine")).text, QString());
    EXPECT_EQ(seen.Line(QStringLiteral("upperLine")).text,
              QStringLiteral("COM port is not available."));
    EXPECT_EQ(seen.Line(QStringLiteral("lowerLine")).text,
              QStringLiteral("Check \"Detailed COM Port List\"."));
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    ASSERT_FALSE(screen_.isNull());
    EXPECT_TRUE(screen_->isVisible());
}

// An Enter held down from an earlier window, or one whose release never comes (input injected by
// a remote-desktop viewer), reaches the next windows only as repeats. The terminal screen and a
// message box act on Enter and Esc only for a press whose first, non-repeated event they got:
// repeats alone send nothing and close no box, so the "not available." box cannot open and
// close itself in a loop.
TEST_F(TerminalScreenTest, RepeatsOfAKeyPressedElsewhereSendNothingAndCloseNoBox) {
    CurrentSettings.COM_PORT = "COM3"; // not connected: Enter opens the error box
    Open();
    auto send = [](QWidget* to, Qt::Key key, QEvent::Type type, bool autoRepeat) {
        const QString text = key == Qt::Key_Escape ? QStringLiteral("\x1b") : QStringLiteral("\r");
        QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
        QApplication::sendEvent(to->focusWidget() != nullptr ? to->focusWidget() : to, &event);
    };
    int boxes = 0;
    bool repeatsLeftTheBoxOpen = false;
    // Not a timer of our windows: it plays the keyboard while a box runs its modal loop.
    QTimer keyboard;
    keyboard.setInterval(10);
    QObject::connect(&keyboard, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || !box->isVisible() || box->property("handled").toBool()) {
            return;
        }
        box->setProperty("handled", true);
        ++boxes;
        for (int i = 0; i < 5; ++i) {
            send(box, Qt::Key_Return, QEvent::KeyPress, true);
            send(box, Qt::Key_Escape, QEvent::KeyPress, true);
        }
        send(box, Qt::Key_Return, QEvent::KeyRelease, false);
        repeatsLeftTheBoxOpen = box->isVisible();
        send(box, Qt::Key_Return, QEvent::KeyPress, false); // a press of its own closes it
    });
    keyboard.start();

    // Repeats of an Enter pressed before the screen saw it: nothing is sent, no box opens.
    for (int i = 0; i < 5; ++i) {
        send(screen_, Qt::Key_Return, QEvent::KeyPress, true);
    }
    EXPECT_EQ(boxes, 0);

    // A press of its own opens the box; the box outlasts the repeats and closes on its own
    // press, and the repeats of that press (held on) open no further box.
    send(screen_, Qt::Key_Return, QEvent::KeyPress, false);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(repeatsLeftTheBoxOpen);
    for (int i = 0; i < 5; ++i) {
        send(screen_, Qt::Key_Return, QEvent::KeyPress, true);
    }
    send(screen_, Qt::Key_Return, QEvent::KeyRelease, false);
    EXPECT_EQ(boxes, 1);
    ASSERT_FALSE(screen_.isNull());
    EXPECT_TRUE(screen_->isVisible());
}

struct StatusCase {
    const char* name;
    const char* command;
    const char* comBuf;
    const char* responseTimeout;
    bool shortRead; // the port's total read time-out made shorter than the response time-out
    bool escapeWhileWaiting; // Esc pressed soon after Enter and held for a second
    QStringList expected;    // the first log lines
};

TEST_F(TerminalScreenTest, EveryOutcomeHasItsStatusLine) {
    const std::vector<StatusCase> cases = {
        {"time-out",
         "SILENT",
         "6K",
         "ON",
         false,
         false,
         {"[SILENT]", "Error: Response Timeout Error", ""}},
        {"no data",
         "SILENT",
         "6K",
         "ON",
         true,
         false,
         {"[SILENT]", "Error: Received Invalid Data", ""}},
        {"aborted by Esc",
         "SILENT",
         "6K",
         "OFF",
         false,
         true,
         {"[SILENT]", "Warning: Aborted by ESC Key", ""}},
        {"communication error",
         "VANISH",
         "6K",
         "ON",
         false,
         false,
         {"[VANISH]", "Error: Communication Error", ""}},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLogEntries(OperationLog);
        ClearCommandLine();
        KeyStateTracker::Instance().Reset();
        CurrentSettings.COM_BUF = c.comBuf;
        CurrentSettings.R_TIMEOUT = c.responseTimeout;
        if (!Connect()) {
            return;
        }
        if (c.shortRead) {
            Session.timeouts.readTotalMultiplier = 0;
            Session.timeouts.readTotalConstant = 150;
        }
        Open();
        Type(c.command);
        if (c.escapeWhileWaiting) {
            QTimer::singleShot(50, [this] { QTest::keyPress(screen_.data(), Qt::Key_Escape); });
            QTimer::singleShot(1000, [this] { QTest::keyRelease(screen_.data(), Qt::Key_Escape); });
        }
        Press(Qt::Key_Return);
        EXPECT_EQ(Lines(4), QStringList(c.expected) << QString());
        if (c.escapeWhileWaiting) {
            EXPECT_TRUE(WaitUntil([] { return !KeyStateTracker::Instance().EscapeDown(); }, 3000));
        }
        screen_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        device_.Stop();
    }
}

TEST_F(TerminalScreenTest, OverflowShowsTheCutReplyAndTheOverflowLine) {
    CurrentSettings.COM_BUF = "1K";
    if (!Connect()) {
        return;
    }
    Open();
    Type("BYTES 1025");
    Press(Qt::Key_Return);
    // 26 lines fit in the view, the echo line included.
    EXPECT_EQ(OperationLog.LogLineCount, 26);
    EXPECT_EQ(OperationLog.lines[0], "[BYTES 1025]\r");
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (COM7)  N- INS  [ 1-26  ]"));
    EXPECT_EQ(Line(0), QStringLiteral("[BYTES 1025]"));
    EXPECT_EQ(Line(1), QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_EQ(Line(22), QStringLiteral("0123456789ABCDEF"));
    EXPECT_EQ(Line(23), QStringLiteral("..."));
    EXPECT_EQ(Line(24), QStringLiteral("Error: Receive Buffer Overflow > 1025 (MAX. 1024)"));
    EXPECT_EQ(Line(25), QString());
    EXPECT_EQ(Line(26), QString());
}

TEST_F(TerminalScreenTest, FullLogStillSendsAndShowsTheNotice) {
    const ScopedFixedWaitDivisor fast(20);
    if (!Connect()) {
        return;
    }
    FillLog(kLogCapacity);
    Open();
    Type("ID?");
    const SeenModal seen = AnswerWhile([this] { Press(Qt::Key_Return); }, {});
    EXPECT_EQ(seen.className, QStringLiteral("COneshotMsgPos"));
    EXPECT_EQ(seen.Line(QStringLiteral("messageLine")).text,
              QStringLiteral("Error: No remaining memory for log buffer"));
    EXPECT_EQ(OperationLog.LogLineCount, kLogCapacity);
    EXPECT_EQ(Line(31), QStringLiteral("line 4000"));
    EXPECT_EQ(LastSentCommand, "ID?");
}

// The close box pressed while the transaction waits is held back; when the reply comes the full
// log's notice runs its own message loop, where the held close arrives. The window closes only
// once the send has returned, not under its own handler.
TEST_F(TerminalScreenTest, CloseBoxDuringTheWaitClosesAfterTheLogFullNotice) {
    const ScopedFixedWaitDivisor fast(20);
    CurrentSettings.R_TIMEOUT = "OFF";
    if (!Connect()) {
        return;
    }
    FillLog(kLogCapacity);
    Open();
    Type("DELAY 400 LATE");
    // Not a timer of our windows, so it runs while the wait serves events, as the user's click.
    QTimer::singleShot(150, [this] { screen_->close(); });
    bool openWhenNoticeClosed = false;
    const SeenModal seen = AnswerWhile(
        [&] {
            Press(Qt::Key_Return);
            openWhenNoticeClosed = !screen_.isNull();
        },
        {});
    EXPECT_EQ(seen.className, QStringLiteral("COneshotMsgPos"));
    EXPECT_TRUE(openWhenNoticeClosed);
    EXPECT_TRUE(WaitUntil([this] { return screen_.isNull(); }, 2000));
    EXPECT_FALSE(TerminalScreenOpen);
    EXPECT_TRUE(MainRefreshRequest);
    EXPECT_EQ(LastSentCommand, "DELAY 400 LATE");
}

// While the transaction waits, typed keys and the window's ticks are held back and served
// afterwards, while the command line display keeps showing the busy marker.
TEST_F(TerminalScreenTest, WaitHoldsInputAndTicksButShowsTheBusyMarker) {
    CurrentSettings.R_TIMEOUT = "OFF";
    if (!Connect()) {
        return;
    }
    Open();
    Type("DELAY 1500 LATE");
    std::string duringWait;
    bool markerSeen = false;
    bool refreshServedDuringWait = false;
    // Not a timer of our windows, so it runs whenever the wait serves events.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        markerSeen = markerSeen || screen_->DisplayText().find('*') != std::string::npos;
    });
    watch.start();
    QTimer::singleShot(200, [this] {
        QTest::keyClick(screen_.data(), 'Q');
        TerminalRefreshRequest = true; // a tick would serve it at once
    });
    QTimer::singleShot(1300, [&] {
        duringWait = CommandLine;
        refreshServedDuringWait = !TerminalRefreshRequest;
    });
    const auto started = std::chrono::steady_clock::now();
    Press(Qt::Key_Return);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_EQ(Lines(3), (QStringList{"[DELAY 1500 LATE]", "LATE", ""}));
    EXPECT_EQ(duringWait, "DELAY 1500 LATE");
    EXPECT_FALSE(refreshServedDuringWait);
    EXPECT_TRUE(markerSeen);
    // After the wait the held key is typed and the held tick runs.
    EXPECT_TRUE(WaitUntil([] { return CommandLine == "DELAY 1500 LATEQ"; }, 2000));
    EXPECT_TRUE(WaitUntil([] { return !TerminalRefreshRequest; }, 2000));
}

// Enter held through a transaction's wait: the repeats that arrive meanwhile are dropped, not
// delivered afterwards as commands of their own. One command goes out; the release counts.
TEST_F(TerminalScreenTest, EnterHeldThroughTheWaitSendsOneCommand) {
    if (!Connect()) {
        return;
    }
    Open();
    Type("DELAY 300 x");
    QWidget* target = KeyTarget();
    auto sendEnter = [target](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
        QApplication::sendEvent(target, &event);
    };
    int repeats = 0;
    bool released = false;
    // Not a timer of our windows, so it runs while the wait serves events, as the keyboard does.
    QTimer keyboard;
    keyboard.setInterval(20);
    QObject::connect(&keyboard, &QTimer::timeout, [&] {
        if (TransactionWaitFilter::Instance().Active() && repeats < 8) {
            ++repeats; // a held key repeats as a release and a press, both marked as repeats
            sendEnter(QEvent::KeyRelease, true);
            sendEnter(QEvent::KeyPress, true);
            return;
        }
        keyboard.stop();
        sendEnter(QEvent::KeyRelease, false);
        released = true;
    });
    keyboard.start();
    sendEnter(QEvent::KeyPress, false); // the transaction waits in here
    ASSERT_TRUE(WaitUntil([&] { return released; }, 5000));
    QCoreApplication::processEvents(); // what the wait held back
    EXPECT_GT(repeats, 0);
    EXPECT_EQ(OperationLog.LogLineCount, 3) << "one exchange";
    EXPECT_EQ(Lines(4), (QStringList{"[DELAY 300 x]", "x", "", ""}));
}

// An Enter event as the window system delivers it: a time of its own, marked or not as a repeat.
struct EnterEvent {
    QEvent::Type type;
    bool autoRepeat;
    quint64 time;
};

std::unique_ptr<QKeyEvent> MakeEnter(const EnterEvent& e) {
    auto event = std::make_unique<QKeyEvent>(e.type, Qt::Key_Return, Qt::NoModifier,
                                             QStringLiteral("\r"), e.autoRepeat);
    event->setTimestamp(e.time);
    return event;
}

// A held key repeats every 40 ms as a release and a press of one event time, both marked as
// repeats, except now and then (most often the first repeat) when neither is marked.
std::vector<EnterEvent> HeldEnterRepeats(quint64 from, int count, bool firstUnmarked) {
    std::vector<EnterEvent> events;
    for (int i = 0; i < count; ++i) {
        const quint64 time = from + 40 * static_cast<quint64>(i);
        const bool marked = !(firstUnmarked && i == 0);
        events.push_back({QEvent::KeyRelease, marked, time});
        events.push_back({QEvent::KeyPress, marked, time});
    }
    return events;
}

struct HeldEnterCase {
    const char* name;
    bool firstUnmarked;
};

// The keyboard keeps repeating while an exchange with a device that answers at once runs, and
// the key is let go before the exchange ends: those repeats wait in the queue behind the press.
// They are dropped, marked or not; one command goes out and nothing after the release.
TEST_F(TerminalScreenTest, RepeatsQueuedBehindAnExchangeSendNothingAfterTheRelease) {
    const HeldEnterCase cases[] = {{"marked repeats", false}, {"first repeat unmarked", true}};
    if (!Connect()) {
        return;
    }
    Open();
    Type("ID?");
    QWidget* target = KeyTarget();
    quint64 time = 100000;
    int exchanges = 0;
    for (const HeldEnterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The exchange runs inside the press; the events posted before it come in meanwhile.
        std::vector<EnterEvent> queued = HeldEnterRepeats(time + 660, 6, c.firstUnmarked);
        queued.push_back({QEvent::KeyRelease, false, time + 900});
        for (const EnterEvent& e : queued) {
            QCoreApplication::postEvent(target, MakeEnter(e).release());
        }
        const auto press = MakeEnter({QEvent::KeyPress, false, time});
        QApplication::sendEvent(target, press.get());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ++exchanges;
        EXPECT_EQ(OperationLog.LogLineCount, 3 * exchanges) << "one exchange per hold";
        time += 2000;
    }
}

// A repeat that waited behind a repaint while the key was let go: the release already queued
// behind it shows that the key is up, and the repeat sends nothing.
TEST_F(TerminalScreenTest, ARepeatOvertakenByTheReleaseSendsNothing) {
    if (!Connect()) {
        return;
    }
    Open();
    Type("ID?");
    QWidget* target = KeyTarget();
    QApplication::sendEvent(target, MakeEnter({QEvent::KeyPress, false, 5000}).get());
    ASSERT_EQ(OperationLog.LogLineCount, 3);
    // Held on, it still sends for each repeat that finds the key down.
    QApplication::sendEvent(target, MakeEnter({QEvent::KeyRelease, true, 5660}).get());
    QApplication::sendEvent(target, MakeEnter({QEvent::KeyPress, true, 5660}).get());
    ASSERT_EQ(OperationLog.LogLineCount, 6);
    QApplication::sendEvent(target, MakeEnter({QEvent::KeyRelease, true, 5700}).get());
    QCoreApplication::postEvent(target, MakeEnter({QEvent::KeyRelease, false, 5710}).release());
    QApplication::sendEvent(target, MakeEnter({QEvent::KeyPress, true, 5700}).get());
    QCoreApplication::processEvents();
    EXPECT_EQ(OperationLog.LogLineCount, 6) << "no third exchange";
}

// Enter held while the port is not connected: the box its press opened stays open through the
// repeats, the unmarked ones among them too, and closes only on a press that began while it was
// open; the repeats of that press open no further box.
TEST_F(TerminalScreenTest, HeldEnterLeavesItsBoxOpenUntilAPressOfItsOwn) {
    CurrentSettings.COM_PORT = "COM3";
    Open();
    int boxes = 0;
    bool openThroughTheHold = false;
    // Not a timer of our windows: it plays the keyboard while a box runs its modal loop.
    QTimer keyboard;
    keyboard.setInterval(10);
    QObject::connect(&keyboard, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || !box->isVisible() || box->property("handled").toBool()) {
            return;
        }
        box->setProperty("handled", true);
        ++boxes;
        QWidget* to = box->focusWidget() != nullptr ? box->focusWidget() : box;
        for (const EnterEvent& e : HeldEnterRepeats(20660, 4, true)) {
            QApplication::sendEvent(to, MakeEnter(e).get());
        }
        QApplication::sendEvent(to, MakeEnter({QEvent::KeyRelease, false, 21000}).get());
        openThroughTheHold = box->isVisible();
        QApplication::sendEvent(to, MakeEnter({QEvent::KeyPress, false, 22000}).get());
    });
    keyboard.start();
    QWidget* target = KeyTarget();
    QApplication::sendEvent(target, MakeEnter({QEvent::KeyPress, false, 20000}).get());
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(openThroughTheHold);
    // The press that closed the box, held on: its repeats reach the screen, unmarked first.
    for (const EnterEvent& e : HeldEnterRepeats(22660, 3, true)) {
        QApplication::sendEvent(target, MakeEnter(e).get());
    }
    EXPECT_EQ(boxes, 1);
    ASSERT_FALSE(screen_.isNull());
    EXPECT_TRUE(screen_->isVisible());
}

// The requests of the function key table are served by the next tick, in the tick's order: the
// send (step 4) before the function key (step 6).
TEST_F(TerminalScreenTest, RequestsRaisedBetweenTwoTicksAreServedInTheTicksOrder) {
    if (!Connect()) {
        return;
    }
    Open();
    Type("ID?");
    TerminalSendRequest = true;
    FunctionKeyRequest = true;
    FunctionKeyIndex = 2;
    FunctionKeyAppend = false;
    EXPECT_TRUE(WaitUntil([] { return OperationLog.LogLineCount == 3; }, 3000));
    EXPECT_EQ(Line(0), QStringLiteral("[ID?]"));
    EXPECT_TRUE(WaitUntil([] { return CommandLine == "function-3"; }, 1000));

    // Enter in the function key table sends by the same rules: the empty command is not sent.
    ClearCommandLine();
    TerminalEnterRequest = true;
    WaitForFlag(TerminalEnterRequest, false);
    EXPECT_FALSE(TerminalEnterRequest);
    EXPECT_EQ(OperationLog.LogLineCount, 3);
    Type("ECHO ENTER");
    TerminalEnterRequest = true;
    EXPECT_TRUE(WaitUntil([] { return OperationLog.LogLineCount == 6; }, 3000));
    EXPECT_EQ(Line(4), QStringLiteral("ENTER"));

    // The reset request empties the log and the command line.
    TerminalResetRequest = true;
    EXPECT_TRUE(WaitUntil([] { return !TerminalResetRequest; }, 1000));
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(Line(0), QString());
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (COM7)  N- INS"));
}

// ---------------------------------------------------------------------------------------------
// Keys

struct Stroke {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    char typed = 0; // a typed character instead of a key
};
Stroke K(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {key, modifiers, 0};
}
Stroke T(char c) {
    return {Qt::Key_unknown, Qt::NoModifier, c};
}

struct KeyCase {
    const char* name;
    const char* inputMax;
    std::string start;
    int cursor;
    bool overwrite;
    std::vector<Stroke> strokes;
    std::string expected;
    int expectedCursor;
};

TEST_F(TerminalScreenTest, KeysEditTheCommandLineAsTheKeyTableSays) {
    const std::string n48(48, 'a');
    const std::string m56(56, 'b');
    const std::vector<KeyCase> cases = {
        {"insert in the middle", "N", "ABCD", 2, false, {T('X')}, "ABXCD", 3},
        {"overwrite in the middle", "N", "ABCD", 2, true, {T('X')}, "ABXD", 3},
        {"overwrite at the end appends", "N", "AB", 2, true, {T('C')}, "ABC", 3},
        {"insert stops at N = 48", "N", n48, 10, false, {T('Z')}, n48, 10},
        {"overwrite stops at the cursor 48", "N", n48, 48, true, {T('Z')}, n48, 48},
        {"overwrite below 48 still types",
         "N",
         n48,
         47,
         true,
         {T('Z')},
         n48.substr(0, 47) + "Z",
         48},
        {"insert stops at M = 56", "M", m56, 0, false, {T('Z')}, m56, 0},
        {"M allows the 56th",
         "M",
         m56.substr(0, 55),
         55,
         false,
         {T('Z')},
         m56.substr(0, 55) + "Z",
         56},
        {"nothing can be typed with another INPUT_MAX", "X", "", 0, false, {T('A')}, "", 0},
        {"space appends at the end", "N", "AB", 0, false, {K(Qt::Key_Space)}, "AB ", 1},
        {"space ignores the length limit", "N", n48, 48, false, {K(Qt::Key_Space)}, n48 + " ", 49},
        {"backspace at 0 does nothing", "N", "ABC", 0, false, {K(Qt::Key_Backspace)}, "ABC", 0},
        {"backspace removes before the cursor",
         "N",
         "ABC",
         2,
         false,
         {K(Qt::Key_Backspace)},
         "AC",
         1},
        {"delete at the end does nothing", "N", "ABC", 3, false, {K(Qt::Key_Delete)}, "ABC", 3},
        {"delete removes under the cursor", "N", "ABC", 0, false, {K(Qt::Key_Delete)}, "BC", 0},
        {"left stops at 0", "N", "AB", 1, false, {K(Qt::Key_Left), K(Qt::Key_Left)}, "AB", 0},
        {"right stops at the end",
         "N",
         "AB",
         1,
         false,
         {K(Qt::Key_Right), K(Qt::Key_Right)},
         "AB",
         2},
        {"F1", "N", "x", 1, false, {K(Qt::Key_F1)}, "function-1", 10},
        {"F10", "N", "x", 1, false, {K(Qt::Key_F10)}, "function-10", 11},
        {"Ctrl+F2 appends",
         "N",
         "x",
         0,
         false,
         {K(Qt::Key_F2, Qt::ControlModifier)},
         "xfunction-2",
         11},
        {"Alt+F4 loads function key 4",
         "N",
         "",
         0,
         false,
         {K(Qt::Key_F4, Qt::AltModifier)},
         "function-4",
         10},
        {"F11 right after opening empties", "N", "ABC", 1, false, {K(Qt::Key_F11)}, "", 0},
        {"Ctrl+Z empties", "N", "ABC", 2, false, {K(Qt::Key_Z, Qt::ControlModifier)}, "", 0},
        {"other Ctrl keys do nothing",
         "N",
         "AB",
         2,
         false,
         {K(Qt::Key_A, Qt::ControlModifier)},
         "AB",
         2},
        {"Alt with a letter types nothing",
         "N",
         "AB",
         2,
         false,
         {K(Qt::Key_A, Qt::AltModifier)},
         "AB",
         2},
        {"Esc does nothing", "N", "AB", 1, false, {K(Qt::Key_Escape)}, "AB", 1},
        {"letters C X V Z type without Ctrl",
         "N",
         "",
         0,
         false,
         {T('C'), T('X'), T('V'), T('Z')},
         "CXVZ",
         4},
    };
    Open();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSettings.INPUT_MAX = c.inputMax;
        CommandLine = c.start;
        CommandCursor = c.cursor;
        LastSentCommand.clear();
        if (KeyStateTracker::Instance().InsertToggled() != c.overwrite) {
            Press(Qt::Key_Insert);
        }
        for (const Stroke& s : c.strokes) {
            if (s.typed != 0) {
                QTest::keyClick(KeyTarget(), s.typed);
            } else {
                Press(s.key, s.modifiers);
            }
        }
        EXPECT_EQ(CommandLine, c.expected);
        EXPECT_EQ(CommandCursor, c.expectedCursor);
        ASSERT_FALSE(screen_.isNull());
        EXPECT_TRUE(screen_->isVisible());
    }
}

// The command line is Latin-1: a typed character it cannot hold goes out as "?", not as its
// low 8 bits ("\u20AC" would be 0xAC).
TEST_F(TerminalScreenTest, ATypedCharacterAboveLatin1GoesOutAsAQuestionMark) {
    if (!Connect()) {
        return;
    }
    Open();
    Type("ECHO ");
    // Keys that type é and € as a keyboard layout delivers them: the key code is the character.
    for (const char16_t c : {u'\u00E9', u'\u20AC'}) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, c, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(KeyTarget(), &event);
        }
    }
    EXPECT_EQ(CommandLine, "ECHO \xE9?");
    Press(Qt::Key_Return);
    // The device's echo: high bytes are named in a reply; a 0xAC would read "<0xac>".
    EXPECT_EQ(Lines(2), (QStringList{QStringLiteral("[ECHO \u00E9?]"), QStringLiteral("<0xe9>?")}));
}

TEST_F(TerminalScreenTest, InsertFlipsTheModeAndTheCaptionShowsIt) {
    Open();
    EXPECT_EQ(Caption(), kNoPort);
    Press(Qt::Key_Insert);
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (NONE)  N- OVR"));
    Press(Qt::Key_Insert);
    EXPECT_EQ(Caption(), kNoPort);
}

// The Insert toggle is the application's: Insert pressed in another window changes the mode,
// and the caption shows it at once, not only after the next Insert here.
TEST_F(TerminalScreenTest, InsertPressedInAnotherWindowShowsInTheCaptionAtOnce) {
    Open();
    EXPECT_EQ(Caption(), kNoPort);
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Insert);
    EXPECT_TRUE(KeyStateTracker::Instance().InsertToggled());
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (NONE)  N- OVR"));
    QTest::keyClick(&other, Qt::Key_Insert);
    EXPECT_EQ(Caption(), kNoPort);
}

// A key held down while another is pressed: the second press is a new event of its own, even
// where the platform builds both in the same place, so Shift+Insert flips the mode and Esc
// pressed with Shift held counts as held.
TEST_F(TerminalScreenTest, KeyStateFollowsAKeyPressedWhileAnotherIsHeld) {
    Open();
    auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyPress(KeyTarget(), key, modifiers);
    };
    press(Qt::Key_Shift, Qt::NoModifier);
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(KeyStateTracker::Instance().InsertToggled());
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (NONE)  N- OVR"));
    press(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(KeyStateTracker::Instance().EscapeDown());
    QTest::keyRelease(KeyTarget(), Qt::Key_Escape, Qt::ShiftModifier);
    QTest::keyRelease(KeyTarget(), Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyRelease(KeyTarget(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(KeyStateTracker::Instance().EscapeDown());
}

TEST_F(TerminalScreenTest, CtrlF1ThreeTimesIsNotLimitedByTheLength) {
    CurrentSettings.MEM[0] = std::string(48, 'k');
    Open();
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_F1, Qt::ControlModifier);
    }
    EXPECT_EQ(CommandLine, std::string(144, 'k'));
    EXPECT_EQ(CommandCursor, 144);
}

TEST_F(TerminalScreenTest, ClipboardKeysUseTheSystemClipboard) {
    Open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    CommandLine = "COPY ME";
    CommandCursor = 3;
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("COPY ME"));
    EXPECT_EQ(CommandLine, "COPY ME");

    CommandLine = "CUT ME";
    Press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("CUT ME"));
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);

    // Only printable ASCII is taken, at most M characters, replacing the whole line.
    CommandLine = "OLD";
    clipboard->setText(QStringLiteral("A\tB\nC\u00e9D"));
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(CommandLine, "ABCD");
    EXPECT_EQ(CommandCursor, 4);
    clipboard->setText(QString(60, QLatin1Char('p')));
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(CommandLine, std::string(48, 'p'));
    clipboard->clear();
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(CommandLine, "");
}

TEST_F(TerminalScreenTest, FunctionKeyAndClearButtons) {
    Open();
    QTest::mouseClick(Button("buttonF3"), Qt::LeftButton);
    EXPECT_EQ(CommandLine, "function-3");
    QTest::mouseClick(Button("buttonF10"), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(CommandLine, "function-3function-10");
    EXPECT_TRUE(TerminalRefreshRequest);
    QTest::mouseClick(Button("buttonClear"), Qt::LeftButton);
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);
    // The tooltips of F1 to F10 are the function key texts.
    EXPECT_EQ(Button("buttonF1")->toolTip(), QStringLiteral("function-1"));
    EXPECT_EQ(Button("buttonF10")->toolTip(), QStringLiteral("function-10"));
    CurrentSettings.MEM[4] = "RENEWED";
    TerminalRefreshRequest = true;
    EXPECT_TRUE(WaitUntil([this] { return Button("buttonF5")->toolTip() == "RENEWED"; }, 1000));
}

// A function key text that looks like markup ("A<B>C", "<BR>") shows in its tooltip as it
// stands, angle brackets and spaces included.
TEST_F(TerminalScreenTest, TooltipShowsAMarkupLikeTextAsItStands) {
    CurrentSettings.MEM[0] = "A<B>C";
    CurrentSettings.MEM[1] = "<BR>  x &amp;";
    Open();
    auto shown = [this](const char* name) {
        const QString tip = Button(name)->toolTip();
        if (!Qt::mightBeRichText(tip)) {
            return tip;
        }
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    EXPECT_EQ(shown("buttonF1"), QStringLiteral("A<B>C"));
    EXPECT_EQ(shown("buttonF2"), QStringLiteral("<BR>  x &amp;"));
    EXPECT_EQ(shown("buttonF3"), QStringLiteral("function-3"));
}

TEST_F(TerminalScreenTest, CursorMarkBlinksEveryThirdTickWhileInTheForeground) {
    CommandLine = "ABC";
    CommandCursor = 1;
    Open();
    EXPECT_TRUE(WaitUntil([this] { return screen_->DisplayText() == "A|C"; }, 2000));
    EXPECT_TRUE(WaitUntil([this] { return screen_->DisplayText() == "ABC"; }, 2000));
    EXPECT_TRUE(WaitUntil([this] { return screen_->DisplayText() == "A|C"; }, 2000));
    EXPECT_EQ(Find<CommandLineDisplay>(QStringLiteral("commandLine"))->text(),
              QStringLiteral("A|C"));
}

// A blink of the cursor mark repaints the mark's character cell and nothing else of the window,
// and the window then shows what drawing it whole shows; an edit between two blinks shows at the
// next one.
TEST_F(TerminalScreenTest, CursorBlinkRepaintsOnlyTheMarkCell) {
    CommandLine = "ECHO 0123456789";
    CommandCursor = 5;
    TickedScreen* screen = OpenTicked();
    auto* line = Find<CommandLineDisplay>(QStringLiteral("commandLine"));
    ASSERT_NE(line, nullptr);
    // The font's cells need not be whole pixels wide.
    const qreal cell = QFontMetricsF(line->font()).horizontalAdvance(QLatin1Char('0'));
    auto cellAt = [&](int index) {
        return QRectF(index * cell, 0, cell, line->height())
            .toAlignedRect()
            .translated(line->mapTo(screen, QPoint(0, 0)));
    };
    // What the window shows (its backing store, left by the partial repaints) against a fresh
    // drawing of the whole window.
    auto showsWhatDrawingWholeShows = [screen] {
        const QImage shown = screen->screen()->grabWindow(screen->winId()).toImage();
        const QImage whole = screen->grab().toImage();
        return shown.convertToFormat(QImage::Format_RGB32) ==
               whole.convertToFormat(QImage::Format_RGB32);
    };
    struct BlinkCase {
        const char* shown;
        int markCell;
    };
    for (const BlinkCase& c : {BlinkCase{"ECHO |123456789", 5}, BlinkCase{"ECHO 0123456789", 5},
                               BlinkCase{"ECHO |123456789", 5}}) {
        SCOPED_TRACE(c.shown);
        PaintedArea painted(screen);
        ASSERT_TRUE(screen->TickUntilBlink());
        EXPECT_EQ(screen->DisplayText(), c.shown);
        const QRect mark = cellAt(c.markCell);
        const QRect bounds = painted.area.boundingRect();
        EXPECT_TRUE(bounds.contains(mark)) << bounds.x() << "," << bounds.width();
        // A pixel either side for the blended edges of the glyphs.
        EXPECT_TRUE(mark.adjusted(-2, 0, 2, 0).contains(bounds))
            << bounds.x() << "," << bounds.width() << " against " << mark.x() << ","
            << mark.width();
        EXPECT_TRUE(showsWhatDrawingWholeShows());
    }

    // Typed between two blinks: the next blink shows the new text from the cursor on.
    Type("X");
    EXPECT_EQ(screen->DisplayText(), "ECHO |123456789");
    ASSERT_TRUE(screen->TickUntilBlink());
    EXPECT_EQ(screen->DisplayText(), "ECHO X0123456789");
    EXPECT_TRUE(showsWhatDrawingWholeShows());
    SaveShot(screen, QStringLiteral("terminal-cursor-after-typing"));
}

// ---------------------------------------------------------------------------------------------
// Layout, caption and colours

struct LayoutCase {
    const char* name;
    const char* funcKey;
    const char* lineNum;
    const char* inputMax;
    int scale;
    QSize size;
    QString prompt;
    int commandLineX;
    QRect firstButton;
    QRect lastButton; // CLEAR
};

namespace {
// The prompt's control covers its text alone and the command line fills its own background, so
// the command line repaints without the window and the prompt below it. With the prompt uncut
// and the command line transparent the window must show the same pixels.
void ExpectDrawnAsUncut(QWidget* screen) {
    auto* prompt = screen->findChild<QLabel*>(QStringLiteral("prompt"));
    auto* line = screen->findChild<CommandLineDisplay*>(QStringLiteral("commandLine"));
    ASSERT_NE(prompt, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_LT(prompt->mask().boundingRect().right() + prompt->x(), line->x());
    const QImage shown = screen->grab().toImage();
    prompt->clearMask();
    line->setAttribute(Qt::WA_OpaquePaintEvent, false);
    EXPECT_EQ(screen->grab().toImage(), shown);
}
} // namespace

TEST_F(TerminalScreenTest, LayoutFollowsTheOptions) {
    const std::vector<LayoutCase> cases = {
        {"defaults",
         "ON",
         "OFF",
         "N",
         100,
         {460, 740},
         ">",
         32,
         {20, 628, 60, 22},
         {365, 660, 60, 22}},
        {"FUNC_KEY OFF",
         "OFF",
         "OFF",
         "N",
         100,
         {460, 675},
         ">",
         32,
         {20, 628, 60, 22},
         {365, 660, 60, 22}},
        {"LINE_NUM ON and W",
         "ON",
         "ON",
         "W",
         100,
         {630, 740},
         "LINE   >",
         87,
         {45, 628, 80, 22},
         {490, 660, 80, 22}},
        {"M at 150 percent",
         "ON",
         "OFF",
         "M",
         150,
         {520, 760},
         ">",
         32,
         {20, 628, 70, 22},
         {415, 660, 70, 22}},
        {"other INPUT_MAX at 175 percent without keys",
         "OFF",
         "OFF",
         "X",
         175,
         {535, 699},
         ">",
         32,
         {20, 628, 60, 22},
         {365, 660, 60, 22}},
        {"other scaling without keys",
         "OFF",
         "ON",
         "N",
         110,
         {510, 657},
         "LINE   >",
         87,
         {45, 628, 60, 22},
         {390, 660, 60, 22}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSettings.FUNC_KEY = c.funcKey;
        CurrentSettings.LINE_NUM = c.lineNum;
        CurrentSettings.INPUT_MAX = c.inputMax;
        DisplayScalePercent = c.scale;
        Open();
        EXPECT_EQ(screen_->frameGeometry().size(), c.size);
        EXPECT_EQ(Label(QStringLiteral("prompt"))->text(), c.prompt);
        EXPECT_EQ(Label(QStringLiteral("prompt"))->geometry(), QRect(22, 12, 600, 20));
        EXPECT_EQ(Find<CommandLineDisplay>(QStringLiteral("commandLine"))->geometry(),
                  QRect(c.commandLineX, 12, 600, 20));
        EXPECT_EQ(Label(QStringLiteral("logLine0"))->geometry(), QRect(22, 35, 600, 20));
        EXPECT_EQ(Label(QStringLiteral("logLine31"))->geometry(), QRect(22, 593, 600, 20));
        EXPECT_EQ(Button("buttonF1")->geometry(), c.firstButton);
        EXPECT_EQ(Button("buttonClear")->geometry(), c.lastButton);
        const bool shown = std::string(c.funcKey) == "ON";
        for (QPushButton* button : screen_->findChildren<QPushButton*>()) {
            EXPECT_EQ(button->isVisible(), shown) << button->objectName().toStdString();
        }
        SaveShot(screen_, QStringLiteral("terminal-layout-%1")
                              .arg(QString::fromLatin1(c.name))
                              .replace(QLatin1Char(' '), QLatin1Char('-')));
        ExpectDrawnAsUncut(screen_);
        screen_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TerminalWindowRect = QRect();
    }
}

TEST_F(TerminalScreenTest, RefreshRequestAppliesChangedOptions) {
    Open();
    EXPECT_EQ(screen_->frameGeometry().size(), QSize(460, 740));
    CurrentSettings.FUNC_KEY = "OFF";
    CurrentSettings.LINE_NUM = "ON";
    CurrentSettings.BK_COLOR = "SYSTEM";
    TerminalRefreshRequest = true;
    EXPECT_TRUE(
        WaitUntil([this] { return screen_->frameGeometry().size() == QSize(510, 675); }, 1000));
    EXPECT_EQ(Label(QStringLiteral("prompt"))->text(), QStringLiteral("LINE   >"));
    EXPECT_FALSE(Button("buttonSend")->isVisible());
    EXPECT_FALSE(screen_->DarkBackground());
}

TEST_F(TerminalScreenTest, LineNumbersInTheLogView) {
    CurrentSettings.LINE_NUM = "ON";
    FillLog(7);
    Open();
    EXPECT_EQ(Line(6), QStringLiteral("   7|  line 7"));
    EXPECT_EQ(Line(7), QString());
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (NONE)  N- INS  [ 1-7  ]"));
}

struct CaptionCase {
    const char* name;
    const char* port;
    bool connected;
    const char* inputMax;
    QString caption;
};

TEST_F(TerminalScreenTest, CaptionShowsPortStateLengthAndMode) {
    const std::vector<CaptionCase> cases = {
        {"no port", "NONE", false, "N", kNoPort},
        {"configured, not connected", "COM3", false, "W",
         QStringLiteral("Vexal - Terminal Screeen (COM3-NC)  W- INS")},
        {"connected", "COM12", true, "M",
         QStringLiteral("Vexal - Terminal Screeen (COM12)  M- INS")},
        {"other INPUT_MAX has no letter", "NONE", false, "X",
         QStringLiteral("Vexal - Terminal Screeen (NONE)  - INS")},
    };
    Open();
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentSettings.COM_PORT = c.port;
        CurrentSettings.INPUT_MAX = c.inputMax;
        Session.connected = c.connected;
        TerminalRefreshRequest = true;
        EXPECT_TRUE(WaitUntil([&] { return Caption() == c.caption; }, 1000))
            << Caption().toStdString();
    }
    Session.connected = false;
}

struct ColourCase {
    const char* scheme;
    bool dark;
    QColor background;
    QColor text;
};

TEST_F(TerminalScreenTest, ColourSchemes) {
    const QPalette system = QApplication::palette();
    const std::vector<ColourCase> cases = {
        {"NAVY", true, QColor(1, 36, 86), Qt::white},
        {"BLACK", true, Qt::black, Qt::white},
        {"SYSTEM", false, system.color(QPalette::Button), system.color(QPalette::WindowText)},
    };
    if (Connect()) {
        for (const char* cmd : {"ID?", "CTRL", "ECHO hello, world"}) {
            CommandLine = cmd;
            CommandCursor = static_cast<int>(CommandLine.size());
            SendCommand(*Open(), cmd);
            screen_->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.scheme);
        CurrentSettings.BK_COLOR = c.scheme;
        Open();
        EXPECT_EQ(screen_->DarkBackground(), c.dark);
        const QImage picture = screen_->grab().toImage();
        EXPECT_EQ(QColor(picture.pixel(5, 5)), c.background);
        EXPECT_EQ(QColor(picture.pixel(300, 300)), c.background); // behind an empty log line
        QLabel* line = Label(QStringLiteral("logLine0"));
        EXPECT_EQ(line->palette().color(QPalette::WindowText), c.text);
        CommandLine = "ECHO hello";
        screen_->RefreshLogView();
        ExpectDrawnAsUncut(screen_);
        SaveShot(screen_, QStringLiteral("terminal-colours-%1").arg(QString::fromLatin1(c.scheme)));
        screen_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening, closing, wheel, context menu

TEST_F(TerminalScreenTest, CloseAndReopenKeepLogCommandLineAndPosition) {
    FillLog(40);
    Open();
    EXPECT_TRUE(TerminalScreenOpen);
    Type("KEEP");
    screen_->move(123, 77);
    QTest::qWait(20);
    screen_->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen_.isNull());
    EXPECT_FALSE(TerminalScreenOpen);
    EXPECT_TRUE(TerminalRefreshRequest);
    EXPECT_TRUE(MainRefreshRequest);
    EXPECT_EQ(TerminalWindowRect.topLeft(), QPoint(123, 77));

    Open();
    EXPECT_EQ(screen_->frameGeometry().topLeft(), QPoint(123, 77));
    EXPECT_EQ(CommandLine, "KEEP");
    EXPECT_EQ(Line(0), QStringLiteral("line 9"));
    EXPECT_EQ(Line(31), QStringLiteral("line 40"));
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (NONE)  N- INS  [ 9-40  ]"));
}

TEST_F(TerminalScreenTest, FirstOpeningIsCentredOnTheScreen) {
    Open();
    const QSize screen = PrimaryScreenSize();
    EXPECT_EQ(
        screen_->frameGeometry().topLeft(),
        QPoint(screen.width() / 2 - 460 / 2, std::max(0, screen.height() / 2 - 740 / 2 - 30)));
}

TEST_F(TerminalScreenTest, CloseRequestClosesOnTheNextTick) {
    Open();
    TerminalScreenOpen = false; // as the ON/OFF button leaves it
    TerminalCloseRequest = true;
    EXPECT_TRUE(WaitUntil(
        [this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return screen_.isNull();
        },
        1000));
    EXPECT_FALSE(TerminalCloseRequest);
    EXPECT_FALSE(TerminalScreenOpen);
    EXPECT_TRUE(TerminalRefreshRequest);
    EXPECT_FALSE(TerminalWindowRect.isEmpty());
}

TEST_F(TerminalScreenTest, FocusRequestActivatesTheWindow) {
    Open();
    auto* other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    TerminalFocusRequest = true;
    EXPECT_TRUE(WaitUntil([this] { return screen_->isActiveWindow(); }, 1000));
    EXPECT_FALSE(TerminalFocusRequest);
    other->close();
}

TEST_F(TerminalScreenTest, WheelScrollsTheLogOneLinePerTurn) {
    FillLog(40);
    Open();
    auto wheel = [this](int delta) {
        // A real wheel event over a log line travels up to the window; a sent one does not.
        const QPointF pos(100, 100);
        QWheelEvent event(pos, screen_->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(screen_.data(), &event);
    };
    EXPECT_EQ(OperationLog.LogTopLine, 8);
    wheel(120); // away from the user: up
    EXPECT_EQ(OperationLog.LogTopLine, 7);
    EXPECT_EQ(Line(0), QStringLiteral("line 8"));
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(OperationLog.LogTopLine, 9);
    EXPECT_EQ(Caption(), QStringLiteral("Vexal - Terminal Screeen (NONE)  N- INS  [ 10-40  ]"));
    // The arrow keys scroll the same way.
    Press(Qt::Key_Up);
    EXPECT_EQ(OperationLog.LogTopLine, 8);
    Press(Qt::Key_Down);
    EXPECT_EQ(OperationLog.LogTopLine, 9);
}

namespace {
// Records the region each paint of a widget covered.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

// What the window shows now: its backing store, as the window system was last given it.
QImage Shown(QWidget* window) {
    return window->screen()->grabWindow(window->winId()).toImage();
}

// The picture shown with its log area drawn by the 32 line controls themselves over the
// window's background, in their order.
QImage DrawnByTheLines(QWidget* screen, const QImage& shown) {
    QImage image = shown.copy();
    QPainter painter(&image);
    painter.fillRect(screen->findChild<QWidget*>(QStringLiteral("logLines"))->geometry(),
                     shown.pixelColor(5, 5));
    for (int i = 0; i < kLogViewLines; ++i) {
        auto* line = screen->findChild<QLabel*>(QStringLiteral("logLine%1").arg(i));
        line->render(&painter, line->pos(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

// The rectangles of log lines first to last in the log view's coordinates.
QRegion LogLineArea(QWidget* screen, int first, int last) {
    const QPoint view = screen->findChild<QWidget*>(QStringLiteral("logLines"))->pos();
    QRegion area;
    for (int i = first; i <= last; ++i) {
        area += screen->findChild<QLabel*>(QStringLiteral("logLine%1").arg(i))
                    ->geometry()
                    .translated(-view);
    }
    return area;
}
} // namespace

// A scroll by one line moves the pixels already drawn and draws the lines at the two ends
// alone; what the window shows stays what the 32 line controls show when they draw themselves,
// pixel for pixel, in every colour scheme (glyphs reaching below the line, Latin-1 letters, a
// soft hyphen, full-width lines).
TEST_F(TerminalScreenTest, ScrollingMovesThePixelsAndLooksAsTheLineControlsDrawn) {
    ClearLogEntries(OperationLog);
    for (int k = 1; k <= 60; ++k) {
        std::string line = "line " + std::to_string(k) + (k % 3 == 0 ? " gjpqy_|" : "");
        if (k % 5 == 0) {
            line += " \xC4\xD6\xDC \xDF\xE9\xF1 soft\xADhyphen";
        }
        if (k % 7 == 0) {
            line += std::string(70, k % 2 == 0 ? 'W' : 'g');
        }
        AppendLogLine(OperationLog, line + "\r");
    }
    OperationLog.LogTopLine = 20;
    for (const char* scheme : {"NAVY", "BLACK", "SYSTEM"}) {
        SCOPED_TRACE(scheme);
        CurrentSettings.BK_COLOR = scheme;
        // The scroll steps begin once the opening's refresh is served and nothing is left to
        // paint.
        int pitch = 0;
        QWidget* view = OpenSettledLogView(pitch);
        ASSERT_NE(view, nullptr);
        PaintRegions paints(view);
        const QRegion ends =
            QRegion(Label(QStringLiteral("logLine0"))->geometry().translated(-view->pos())) +
            QRegion(Label(QStringLiteral("logLine31"))->geometry().translated(-view->pos()));
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
            paints.painted = QRegion();
            const int before = paints.paints;
            Press(key);
            ASSERT_TRUE(WaitUntil([&] { return paints.paints > before; }, 2000));
            QCoreApplication::processEvents();
            EXPECT_TRUE(ends.contains(paints.painted.boundingRect().topLeft()) &&
                        (paints.painted - ends).isEmpty())
                << "drawn: " << paints.painted.boundingRect().height() << " rows, pitch " << pitch;
            const QImage shown = Shown(screen_);
            EXPECT_EQ(shown, DrawnByTheLines(screen_, shown))
                << "after " << (key == Qt::Key_Up ? "Up" : "Down");
        }
        SaveShot(screen_, QStringLiteral("terminal-scrolled-%1").arg(QString::fromLatin1(scheme)));
        screen_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// An exchange draws the lines it added, not the whole log: into a view with room left, those
// lines alone; at the end of a full view, the view moves up by them and draws them with its top
// line. What the window shows stays what the line controls draw.
TEST_F(TerminalScreenTest, AnExchangeDrawsOnlyTheLinesItAdded) {
    if (!Connect()) {
        return;
    }
    struct ExchangeCase {
        const char* name;
        int logLines;
        int firstAdded; // the view's lines "[ID?]", the reply and the empty line
        bool viewMoved;
    };
    for (const ExchangeCase& c : {ExchangeCase{"room left in the view", 2, 2, false},
                                  ExchangeCase{"full view", 40, 29, true}}) {
        SCOPED_TRACE(c.name);
        FillLog(c.logLines);
        int pitch = 0;
        QWidget* view = OpenSettledLogView(pitch);
        ASSERT_NE(view, nullptr);
        PaintRegions paints(view);
        CommandLine = "ID?";
        CommandCursor = 3;
        Press(Qt::Key_Return);
        ASSERT_EQ(Line(c.firstAdded + 1), QStringLiteral("VEXAL DEVSIM 1.0"));
        ASSERT_TRUE(WaitUntil([&] { return paints.paints > 0; }, 2000));
        QCoreApplication::processEvents();
        const QRegion added = LogLineArea(screen_, c.firstAdded, c.firstAdded + 2);
        const QRegion allowed = c.viewMoved ? added + LogLineArea(screen_, 0, 0) : added;
        EXPECT_TRUE((paints.painted - allowed).isEmpty())
            << "drawn: rows " << paints.painted.boundingRect().top() << " to "
            << paints.painted.boundingRect().bottom();
        // The echo line and the reply are drawn over their whole text.
        for (const int i : {c.firstAdded, c.firstAdded + 1}) {
            QLabel* line = Label(QStringLiteral("logLine%1").arg(i));
            QRect text = LogLineArea(screen_, i, i).boundingRect();
            text.setSize({QFontMetrics(line->font()).horizontalAdvance(line->text()), pitch});
            EXPECT_TRUE((QRegion(text) - paints.painted).isEmpty()) << "line " << i;
        }
        const QImage shown = Shown(screen_);
        EXPECT_EQ(shown, DrawnByTheLines(screen_, shown));
        screen_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TerminalScreenTest, ContextMenuHasItsEntriesAndTheyWork) {
    FillLog(3);
    Open();
    QMenu* menu = screen_->BuildContextMenu();
    QStringList labels;
    for (QAction* action : menu->actions()) {
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(labels, (QStringList{"Copy Log - Page", "Copy Log - All ", "Clear All Log Entries ",
                                   "-", "Function Key Table", "-", "Option"}));
    auto trigger = [menu](const char* name) {
        menu->findChild<QAction*>(QString::fromLatin1(name))->trigger();
    };
    trigger("menuCopyAll");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\rline 2\rline 3\r"));
    trigger("menuFunctionKeyTable");
    EXPECT_TRUE(FunctionKeyTableOpenRequest);
    trigger("menuOption");
    EXPECT_TRUE(ScreenOptionOpenRequest);

    // Clearing asks first; CANCEL keeps the log.
    SeenModal seen = AnswerWhile([&] { trigger("menuClearLog"); },
                                 {ModalAction::Button(QStringLiteral("cancelButton"))});
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Confirmation"));
    EXPECT_EQ(seen.Line(QStringLiteral("middleLine")).text,
              QStringLiteral("Is it OK to to clear all operation log ?"));
    EXPECT_EQ(OperationLog.LogLineCount, 3);
    AnswerWhile([&] { trigger("menuClearLog"); },
                {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    EXPECT_EQ(Line(0), QString());
    EXPECT_EQ(Caption(), kNoPort);
    delete menu;

    // The right mouse button opens the menu where the mouse is.
    QMenu* shown = nullptr;
    QTimer::singleShot(200, [&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (shown != nullptr) {
            shown->close();
        }
    });
    QLabel* target = Label(QStringLiteral("logLine3"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), QStringLiteral("terminalContextMenu"));
}

// ---------------------------------------------------------------------------------------------
// Figures, measured and printed, not asserted. Run with --gtest_also_run_disabled_tests.

namespace {
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Records when a widget was last painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    std::chrono::steady_clock::time_point painted{};
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted = std::chrono::steady_clock::now();
            seen = true;
        }
        return false;
    }
};
} // namespace

TEST_F(TerminalScreenTest, DISABLED_FigureEnterToReplyDrawn) {
    if (!Connect()) {
        return;
    }
    Open();
    PaintWatch watch(screen_->findChild<QWidget*>(QStringLiteral("logLines")));
    // The waits the rules impose on every exchange: the read ends one interval time-out after the
    // last byte, and the worker pauses 50 ms before it hands the reply over.
    const double ruleWaitMs = Session.timeouts.readInterval + 50.0;
    std::vector<double> netMs;
    std::vector<double> afterKeyMs;
    for (int i = 0; i < 40; ++i) {
        ClearLogEntries(OperationLog);
        OperationLog.LogTopLine = 0;
        CommandLine = "ID?";
        CommandCursor = 3;
        screen_->RefreshLogView(); // empty lines first, so the reply is a change to draw
        QTest::qWait(20);
        watch.seen = false;
        const auto start = std::chrono::steady_clock::now();
        Press(Qt::Key_Return);
        const auto handled = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil([&] { return watch.seen; }, 2000));
        const double ms = std::chrono::duration<double, std::milli>(watch.painted - start).count();
        netMs.push_back(ms - ruleWaitMs);
        afterKeyMs.push_back(
            std::chrono::duration<double, std::milli>(watch.painted - handled).count());
    }
    std::sort(netMs.begin(), netMs.end());
    std::sort(afterKeyMs.begin(), afterKeyMs.end());
    std::printf("Enter to reply drawn at 115200, less %.0f ms of rule waits: median %.2f ms, "
                "min %.2f ms, max %.2f ms (%zu exchanges); of it after the key's handling "
                "returned: median %.2f ms, min %.2f ms, max %.2f ms\n",
                ruleWaitMs, netMs[netMs.size() / 2], netMs.front(), netMs.back(), netMs.size(),
                afterKeyMs[afterKeyMs.size() / 2], afterKeyMs.front(), afterKeyMs.back());
}

TEST_F(TerminalScreenTest, DISABLED_FigureIdleCpu) {
    FillLog(100);
    Open();
    const double seconds = 60;
    const double before = CpuSeconds();
    QTest::qWait(static_cast<int>(seconds * 1000));
    const double used = CpuSeconds() - before;
    std::printf(
        "Terminal screen idle (foreground, cursor blinking): %.3f s CPU in %.0f s = %.2f %%\n",
        used, seconds, 100.0 * used / seconds);
}

namespace {
double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}
} // namespace

// The cost of one scroll step on the full log (4000 lines), Up and Down alternating with a wheel
// turn each way: main-thread CPU of the key's handling with the repaint it asks for, delivered
// at once.
TEST_F(TerminalScreenTest, DISABLED_FigureScrollStepCost) {
    FillLog(kLogCapacity);
    OperationLog.LogTopLine = kLogCapacity / 2;
    Open();
    std::vector<double> stepUs;
    for (int i = 0; i < 400; ++i) {
        const double start = ThreadCpuMicros();
        Press(i % 2 == 0 ? Qt::Key_Down : Qt::Key_Up);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        stepUs.push_back(ThreadCpuMicros() - start);
    }
    std::sort(stepUs.begin(), stepUs.end());
    std::printf("Scroll step on the full log with its repaint: median %.1f us CPU (min %.1f, max "
                "%.1f, %zu steps)\n",
                stepUs[stepUs.size() / 2], stepUs.front(), stepUs.back(), stepUs.size());
}

// The cost of one cursor toggle: the tick that flips the mark together with the repaint it asks
// for, delivered at once, against the ticks in between that change nothing. Saves the window in
// both phases of the mark (VEXAL_SHOT_DIR).
TEST_F(TerminalScreenTest, DISABLED_FigureCursorToggleCost) {
    CommandLine = "ECHO 0123456789";
    CommandCursor = 5;
    TickedScreen* screen = OpenTicked();
    // Back to back with warm caches, then at the tick's own cadence (100 ms), as the blink runs.
    struct Round {
        const char* name;
        int ticks;
        std::chrono::milliseconds pause;
    };
    for (const Round& round :
         {Round{"back to back", 3000, std::chrono::milliseconds(0)},
          Round{"one tick each 100 ms", 150, std::chrono::milliseconds(100)}}) {
        std::vector<double> toggleUs;
        std::vector<double> quietUs;
        for (int i = 0; i < round.ticks; ++i) {
            std::this_thread::sleep_for(round.pause);
            const std::string shown = screen->DisplayText();
            const double start = ThreadCpuMicros();
            screen->Tick();
            QCoreApplication::sendPostedEvents();
            const double used = ThreadCpuMicros() - start;
            const bool toggled = screen->DisplayText() != shown;
            (toggled ? toggleUs : quietUs).push_back(used);
            if (toggled && toggleUs.size() <= 2) {
                SaveShot(screen, toggleUs.size() == 1 ? QStringLiteral("terminal-cursor-mark")
                                                      : QStringLiteral("terminal-cursor-plain"));
            }
        }
        ASSERT_FALSE(toggleUs.empty());
        ASSERT_FALSE(quietUs.empty());
        std::sort(toggleUs.begin(), toggleUs.end());
        std::sort(quietUs.begin(), quietUs.end());
        std::printf("Cursor toggle tick with its repaint, %s: median %.1f us CPU (min %.1f, max "
                    "%.1f, %zu toggles); tick without a toggle: median %.1f us\n",
                    round.name, toggleUs[toggleUs.size() / 2], toggleUs.front(), toggleUs.back(),
                    toggleUs.size(), quietUs[quietUs.size() / 2]);
    }
}

// vexal --exchange-log: what is typed into the terminal screen goes into the exchange log too,
// and the screen shows the exchange as before.
TEST_F(TerminalScreenTest, WithAnExchangeLogEveryTypedCommandIsRecorded) {
    if (!Connect()) {
        return;
    }
    TempFolder folder;
    const std::string path = folder.file("typed.jsonl");
    const ScreenLogScope screenLog(path);
    ASSERT_TRUE(screenLog.Opened()) << screenLog.Error();
    Open();
    Type("ID?");
    Press(Qt::Key_Return);
    Press(Qt::Key_Z, Qt::ControlModifier);
    Type("ECHO typed");
    Press(Qt::Key_Return);
    EXPECT_EQ(Lines(7),
              (QStringList{"[ID?]", "VEXAL DEVSIM 1.0", "", "[ECHO typed]", "typed", "", ""}));
    const std::string text = ReadBytes(path);
    const size_t firstEnd = text.find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << text;
    const std::string first = text.substr(0, firstEnd);
    const std::string second = text.substr(firstEnd + 1);
    EXPECT_NE(first.find("\"port\":\"COM7\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"command\":\"ID?\",\"reply\":\"VEXAL DEVSIM 1.0\""), std::string::npos)
        << first;
    EXPECT_NE(first.find("\"status\":\"ok\""), std::string::npos) << first;
    EXPECT_NE(second.find("\"command\":\"ECHO typed\",\"reply\":\"typed\""), std::string::npos)
        << second;
    EXPECT_EQ(second.find('\n'), second.size() - 1) << "two lines in all";
}
