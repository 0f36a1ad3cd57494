// The port and terminal commands of the main window, with the real terminal screen, the real
// message windows and devsim as the port.
#include "app/PortCommands.h"

#include "app/MainWindowAccess.h"
#include "ui/framework/WindowPlacement.h"

#include "ScreenTestDevice.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "ui/framework/UiClock.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/terminal/CTerminalScreen.h"
#include "ui/terminal/KeyStateTracker.h"
#include "ui/terminal/TerminalScreenGlobals.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

namespace {

// The refresh requests Connect and Disconnect raise, lowered and read back.
struct RefreshFlags {
    // Both functions have to name the same eight flags. One that is missing here could still be up
    // from an earlier step and let AllRaised() pass without the command having raised it.
    static void Lower() {
        PortNumberRefreshRequest = FunctionKeyTableRefreshRequest = CommandFormatRefreshRequest =
            PortDetailsRefreshRequest = ScreenOptionRefreshRequest = MainOptionRefreshRequest =
                TerminalRefreshRequest = MainRefreshRequest = false;
    }
    // A single flag that stays down makes the result false, but the result does not tell which one
    // it was.
    static bool AllRaised() {
        return PortNumberRefreshRequest && FunctionKeyTableRefreshRequest &&
               CommandFormatRefreshRequest && PortDetailsRefreshRequest &&
               ScreenOptionRefreshRequest && MainOptionRefreshRequest && TerminalRefreshRequest &&
               MainRefreshRequest;
    }
};

// A stand-in for the main window: its table of windows and its ON/OFF button.
class StandInMainWindow : public MainWindowAccess {
public:
    // Keeps references, not copies: the button is still null when the fixture builds this object
    // and is created later, and the commands have to see it then.
    StandInMainWindow(QPointer<QWidget>& screen, QPushButton*& button)
        : screen_(screen), button_(button) {}
    void SetStatusText(const QString&) override {}
    void RefreshControls() override {}
    void UpdateMenuState() override {}
    // Returns a reference so that a command can store the window it opens; for the terminal screen
    // this lands in the fixture's own screen_. Other commands get an entry in the map, created as
    // null on first use.
    QPointer<QWidget>& Window(MenuCommand command) override {
        return command == MenuCommand::TerminalScreen ? screen_ : others_[command];
    }
    QPushButton* ScreenButton() const override { return button_; }
    // Without a parent the windows that the commands open stand on their own.
    QWidget* DialogParent() override { return nullptr; }

private:
    QPointer<QWidget>& screen_;
    QPushButton*& button_;
    std::map<MenuCommand, QPointer<QWidget>> others_;
};

} // namespace

class PortCommandsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The settings, flags and paths are globals that outlive a test, so each test puts them
        // back before it starts. The fixed screen size keeps placement independent of the display
        // the tests run on.
        ResetScreenTestState();
        CurrentConfigPath.clear();
        ScreenWidth = 1920;
        ScreenHeight = 1080;
    }

    // The order matters: the windows are closed while the device still runs, then the device
    // stops, and the deletions are carried out before the base class finishes. The checks cover
    // tests that opened no window or whose window is already gone.
    void TearDown() override {
        if (!screen_.isNull()) {
            screen_->close();
        }
        if (!host_.isNull()) {
            host_->close();
        }
        device_.Stop();
        // A deletion asked for by close() waits for an event loop, and none runs here, so the
        // pending ones are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiTest::TearDown();
    }

    bool Connect() {
        if (!device_.Start() || !device_.Connect()) {
            // ASSERT macros cannot be used in a function that returns a value. The failure is
            // recorded here and the caller ends its test on false.
            ADD_FAILURE() << device_.Error().toStdString();
            return false;
        }
        return true;
    }

    // A stand-in for the main window: its ON/OFF button, with the keyboard focus.
    QPushButton* FocusedScreenButton() {
        if (host_.isNull()) {
            host_ = new QWidget;
            // Closing the host in TearDown() then deletes it together with the button, which is
            // its child.
            host_->setAttribute(Qt::WA_DeleteOnClose);
            button_ = new QPushButton(QStringLiteral("ON"), host_);
            // A layout built with a parent widget installs itself there, so host_->layout() on the
            // next line already finds it.
            new QVBoxLayout(host_);
            host_->layout()->addWidget(button_);
            host_->show();
        }
        // A widget has the focus only while its window is active, so the activation is waited for
        // first. Tests call this again after the terminal screen has opened, since that screen may
        // have become the active window.
        host_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(host_));
        button_->setFocus();
        EXPECT_TRUE(button_->hasFocus());
        return button_;
    }

    // Null both when there is no window and when it is of another class, so one check in a test
    // covers both.
    CTerminalScreen* Screen() const { return qobject_cast<CTerminalScreen*>(screen_.data()); }

    QPointer<QWidget> screen_;
    QPointer<QWidget> host_;
    QPushButton* button_ = nullptr;
    // Declared after screen_ and button_, to which it holds references: members are destroyed in
    // reverse order, so it goes before them.
    StandInMainWindow main_{screen_, button_};
    ScreenTestDevice device_;
};

// ---------------------------------------------------------------------------------------------
// Exit

TEST_F(PortCommandsTest, ExitAsksOnlyWhenTheConfigurationFileDiffers) {
    TempFolder folder;
    SettingsFilePath = folder.file("Vexal.ini");
    const std::string config = folder.file("job.vxl");
    // Both files start with the same text, so a question can come up only after the later change
    // to COM4.
    ASSERT_TRUE(WriteTextFile(SettingsFilePath, "COM_PORT=COM3\r\n"));
    ASSERT_TRUE(WriteTextFile(config, "COM_PORT=COM3\r\n"));

    // The internal configuration state and an unchanged file end at once (no window appears).
    CurrentConfigPath.clear();
    // Called without AnswerWhile: a message box would block the test here.
    EXPECT_TRUE(ExitCommand());
    CurrentConfigPath = config;
    EXPECT_TRUE(ExitCommand());

    ASSERT_TRUE(WriteTextFile(SettingsFilePath, "COM_PORT=COM4\r\n"));
    bool ends = true;
    // The result starts as true, so the false checked afterwards has to come from the Cancel.
    const SeenModal seen = AnswerWhile([&] { ends = ExitCommand(); },
                                       {ModalAction::Button(QStringLiteral("cancelButton"))});
    EXPECT_FALSE(ends);
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Confirmation"));
    // A message of two lines uses the upper and the lower line and leaves the middle one empty; a
    // message of one line uses the middle one.
    EXPECT_EQ(seen.Line(QStringLiteral("middleLine")).text, QString());
    EXPECT_EQ(seen.Line(QStringLiteral("upperLine")).text,
              QStringLiteral("Settings have been changed."));
    EXPECT_EQ(seen.Line(QStringLiteral("lowerLine")).text,
              QStringLiteral("Exit program without saving?"));
    // The question comes again because Cancel saved nothing: the files still differ.
    AnswerWhile([&] { ends = ExitCommand(); }, {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_TRUE(ends);
    CurrentConfigPath.clear();
}

// ---------------------------------------------------------------------------------------------
// Terminal Screen and the ON/OFF button

TEST_F(PortCommandsTest, TerminalScreenOpensOnceAndTheButtonReadsOff) {
    QPushButton* button = FocusedScreenButton();
    TerminalScreenCommand(main_);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_TRUE(screen_->isVisible());
    EXPECT_TRUE(TerminalScreenOpen);
    EXPECT_TRUE(MainRefreshRequest);
    // The button names what the next click does, so it reads "OFF" while the screen is open.
    EXPECT_EQ(button->text(), QStringLiteral("OFF"));

    // The pointer is kept to show that the second command leaves the same window in place instead
    // of making a new one.
    QWidget* first = screen_;
    TerminalScreenCommand(main_);
    EXPECT_EQ(screen_.data(), first);
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);
}

TEST_F(PortCommandsTest, ScreenButtonActsOnlyWithTheFocus) {
    QPushButton* button = FocusedScreenButton();
    // The window stays active and the button alone loses the focus, so nothing else can explain
    // why the command does nothing.
    button->clearFocus();
    ScreenButtonCommand(main_);
    EXPECT_TRUE(screen_.isNull());
    EXPECT_FALSE(TerminalScreenOpen);
    EXPECT_EQ(button->text(), QStringLiteral("ON"));
}

// A click on the button of a window that is not the active one (the terminal screen is): the
// button takes the focus of its window with the press and acts, as the click is the user's.
TEST_F(PortCommandsTest, AClickOnTheButtonActsWhileAnotherWindowIsActive) {
    QPushButton* button = FocusedScreenButton();
    QObject::connect(button, &QPushButton::clicked, [&] { ScreenButtonCommand(main_); });
    // The focus is taken away so that the click has to bring it back: the press gives it to the
    // button, and clicked follows with the release, when the command checks for it.
    button->clearFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(Screen(), nullptr);
    screen_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen_));
    // Closing is tried from the harder position: another window is active and the button is not
    // even the focus widget of its own window.
    button->clearFocus();
    ASSERT_FALSE(host_->isActiveWindow());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(TerminalScreenOpen);
    EXPECT_TRUE(TerminalCloseRequest);
    EXPECT_EQ(button->text(), QStringLiteral("ON"));
}

TEST_F(PortCommandsTest, ScreenButtonOpensThenClosesOnTheScreensNextTick) {
    FocusedScreenButton();
    ScreenButtonCommand(main_);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_TRUE(TerminalScreenOpen);
    EXPECT_EQ(button_->text(), QStringLiteral("OFF"));

    // Opening raised this flag. Lowered here, it shows whether closing raises it as well.
    MainRefreshRequest = false;
    FocusedScreenButton();
    ScreenButtonCommand(main_);
    // The open flag and the button's text change at once, while the window lives on until it
    // serves the close request.
    EXPECT_FALSE(TerminalScreenOpen);
    EXPECT_TRUE(TerminalCloseRequest);
    EXPECT_TRUE(MainRefreshRequest);
    EXPECT_EQ(button_->text(), QStringLiteral("ON"));
    EXPECT_TRUE(WaitUntil(
        [this] {
            // Processing events does not by itself carry out deferred deletions, so they are sent
            // at each check; without this the pointer would not turn null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return screen_.isNull();
        },
        1000));
    // The screen has to lower the request when it serves it. Left up, it would close the next
    // screen that opens.
    EXPECT_FALSE(TerminalCloseRequest);
}

TEST_F(PortCommandsTest, ThirdQuickClickReplacesTheScreenThatIsStillClosing) {
    FocusedScreenButton();
    ScreenButtonCommand(main_);
    FocusedScreenButton();
    ScreenButtonCommand(main_); // close requested, not yet served
    const QPointer<QWidget> closing = screen_;
    FocusedScreenButton();
    // The open flag is already false but the old window still exists with a close request pending.
    // Keeping that window would let the request close it a moment later, so it has to be replaced
    // and the request withdrawn.
    ScreenButtonCommand(main_);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
    ASSERT_NE(Screen(), nullptr);
    EXPECT_TRUE(screen_->isVisible());
    EXPECT_TRUE(TerminalScreenOpen);
    EXPECT_FALSE(TerminalCloseRequest);
    // It stays open over the following ticks.
    for (int i = 0; i < 3; ++i) {
        // A request left over from the second click would take effect on one of these ticks.
        NextTick();
    }
    EXPECT_FALSE(screen_.isNull());
}

// ---------------------------------------------------------------------------------------------
// Connect, Disconnect, Reset

TEST_F(PortCommandsTest, ConnectShowsTheNoticeAndRaisesTheRefreshes) {
    const ScopedFixedWaitDivisor fast(20);
    // The device is started but not connected, because connecting is what the command under test
    // has to do.
    if (!device_.Start()) {
        FAIL() << device_.Error().toStdString();
    }
    RefreshFlags::Lower();
    bool ok = false;
    // No actions are given: the notice closes by itself when its time is up.
    const SeenModal seen = AnswerWhile([&] { ok = ConnectCommand(); }, {});
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Session.connected);
    EXPECT_NE(Session.handle, kNoPortHandle);
    EXPECT_EQ(seen.className, QStringLiteral("COneshotMsgPos"));
    EXPECT_EQ(seen.Line(QStringLiteral("messageLine")).text,
              QStringLiteral("Successfully Connected to \"COM7\"."));
    EXPECT_TRUE(RefreshFlags::AllRaised());
}

TEST_F(PortCommandsTest, ConnectToAMissingPortShowsTheError) {
    // The test device is COM7, so COM9 is a port that cannot be found.
    CurrentSettings.COM_PORT = "COM9";
    Session.connected = true; // whatever it was, a failed connect leaves it false
    bool ok = true;
    const SeenModal seen = AnswerWhile([&] { ok = ConnectCommand(); },
                                       {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error   "));
    EXPECT_EQ(seen.Line(QStringLiteral("upperLine")).text,
              QStringLiteral("  \"COM9\" is not available."));
    EXPECT_EQ(seen.Line(QStringLiteral("lowerLine")).text,
              QStringLiteral("Check \"Detailed COM Port List\"."));
}

TEST_F(PortCommandsTest, DisconnectAsksAndShowsTheNotice) {
    const ScopedFixedWaitDivisor fast(20);
    EXPECT_FALSE(DisconnectCommand()); // not connected: nothing at all
    if (!Connect()) {
        return;
    }
    // Starts as true so that the false after Cancel is the command's own answer.
    bool done = true;
    SeenModal seen = AnswerWhile([&] { done = DisconnectCommand(); },
                                 {ModalAction::Button(QStringLiteral("cancelButton"))});
    EXPECT_FALSE(done);
    EXPECT_TRUE(Session.connected);
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Confirmation"));
    EXPECT_EQ(seen.Line(QStringLiteral("middleLine")).text,
              QStringLiteral("Are you sure you want to disconnect the COM port?"));

    // Lowered after the connection is made, so the flags checked at the end were raised by the
    // disconnect.
    RefreshFlags::Lower();
    // The timed notice follows the question; it closes by itself.
    QString noticeText;
    // AnswerWhile reports the question, so the notice that follows it needs an observer of its
    // own. The timer fires inside the event loops of the modal windows, and its 10 ms have to stay
    // shorter than the time the notice is shown.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && QByteArray(modal->metaObject()->className()) == "COneshotMsgPos") {
            noticeText = ReadWindow(modal).Line(QStringLiteral("messageLine")).text;
        }
    });
    watch.start();
    seen = AnswerWhile([&] { done = DisconnectCommand(); },
                       {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_TRUE(done);
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(Session.handle, kNoPortHandle);
    // Disconnecting keeps the chosen port in the settings, so Connect can use it again.
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM7");
    EXPECT_EQ(noticeText, QStringLiteral("\"COM7\" was disconnected."));
    EXPECT_TRUE(RefreshFlags::AllRaised());
}

// At real speed: the title shows the suffix for the 500 ms pause, then the success message.
TEST_F(PortCommandsTest, ResetPausesThenReportsSuccess) {
    if (!Connect()) {
        return;
    }
    std::vector<QString> titles;
    QElapsedTimer clock;
    qint64 pause = 0;
    // The command calls this twice: with the suffix before the pause and with an empty text after
    // it. The clock runs from the first call to the second, so the time the message box stays open
    // is not counted.
    auto updateTitle = [&](const QString& suffix) {
        titles.push_back(suffix);
        if (titles.size() == 1) {
            clock.start();
        } else {
            pause = clock.elapsed();
        }
    };
    bool ok = false;
    const SeenModal seen = AnswerWhile([&] { ok = ResetPortCommand(updateTitle); },
                                       {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_TRUE(ok);
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("- Resetting Port ..."), QString()}));
    // The lower limit is the pause itself; the upper one, 2500 ms, leaves room for a slow machine.
    EXPECT_GE(pause, 500);
    EXPECT_LT(pause, 500 + 2000);
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Information"));
    EXPECT_EQ(seen.Line(QStringLiteral("middleLine")).text,
              QStringLiteral("\"COM7\" :  Reset completed successfully."));
    EXPECT_TRUE(Session.connected);
    EXPECT_NE(Session.handle, kNoPortHandle);
}

// A failed reset closed the port: the program treats it as disconnected from then on.
TEST_F(PortCommandsTest, FailedResetReportsAndLeavesThePortDisconnected) {
    // Shortens the fixed waits: the 500 ms pause of a reset becomes 25 ms with a divisor of 20.
    const ScopedFixedWaitDivisor fast(20);
    if (!Connect()) {
        return;
    }
    FocusedScreenButton();
    TerminalScreenCommand(main_);
    ASSERT_NE(Screen(), nullptr);
    // The title before the reset, without the suffix, so the "-NC" awaited below is known to come
    // from the failure.
    EXPECT_EQ(screen_->windowTitle(), QStringLiteral("Vexal - Terminal Screeen (COM7)  N- INS"));
    // The port table loses the port: the reset closes the port and cannot open it again.
    PortRoots.portTablePath = "/nonexistent/ports.conf";
    bool ok = true;
    // The command is given an empty callback and has to run without a title to update.
    const SeenModal seen =
        AnswerWhile([&] { ok = ResetPortCommand({}); }, {ModalAction::Button("okButton")});
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen.className, QStringLiteral("CConfirmOK"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error"));
    EXPECT_EQ(seen.Line(QStringLiteral("middleLine")).text, QStringLiteral("COM7:  Reset Failed."));
    EXPECT_FALSE(Session.connected);
    EXPECT_TRUE(MainRefreshRequest);
    // The screen changes its title on one of its own ticks after the command has returned, so the
    // title is polled.
    EXPECT_TRUE(WaitUntil(
        [this] {
            return screen_->windowTitle() ==
                   QStringLiteral("Vexal - Terminal Screeen (COM7-NC)  N- INS");
        },
        1000));
}

// ---------------------------------------------------------------------------------------------
// Placement beside the main window

struct PlacementCase {
    const char* name;
    // Position and size of the main window in the form x, y, width, height.
    QRect main;
    QSize window;
    // The expected top left corner for each of the two placement rules; both are checked with the
    // same pair of windows.
    QPoint right;
    QPoint below;
};

TEST_F(PortCommandsTest, RightOfAndBelowTheMainWindow) {
    const int sw = 1024;
    const int sh = 768;
    // To the right, x is the main window's right edge plus 10: 30 + 300 + 10 = 340. A width of 684
    // ends exactly at 1024 and still fits; 685 does not, and x becomes 1024 - 685 - 300 - 30 = 9.
    // That second formula uses the two widths, not the main window's position.
    const std::vector<PlacementCase> cases = {
        {"room on both sides", {30, 20, 300, 200}, {200, 150}, {340, 20}, {30, 230}},
        {"just fits on the right", {30, 20, 300, 200}, {684, 150}, {340, 20}, {30, 230}},
        {"one pixel too wide goes left",
         {30, 20, 300, 200},
         {685, 150},
         {1024 - 685 - 300 - 30, 20},
         {30, 230}},
        {"main window at the top right",
         {700, 20, 300, 200},
         {250, 150},
         {1024 - 250 - 300 - 30, 20},
         {700, 230}},
        {"main window at the bottom",
         {30, 500, 300, 200},
         {200, 150},
         {340, 500},
         {30, 768 - 150 - 200 - 80}},
        {"just fits below", {30, 500, 300, 200}, {200, 58}, {340, 500}, {30, 710}},
    };
    // Below, y is 20 + 200 + 10 = 230 in the upper cases. With the main window at 500 it would be
    // 710: a height of 58 ends exactly at 768 and fits, while 150 would end at 860, so y becomes
    // 768 - 150 - 200 - 80 = 338.
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RightOfMainWindowPosition(c.main, c.window, sw), c.right);
        EXPECT_EQ(BelowMainWindowPosition(c.main, c.window, sh), c.below);
    }
}

TEST_F(PortCommandsTest, PlacementMovesARealWindowAndKeepsItsSize) {
    // Overrides the size set in SetUp(), because the two placing functions take no screen size and
    // go by these globals.
    ScreenWidth = 1024;
    ScreenHeight = 768;
    QWidget main;
    main.setGeometry(700, 520, 300, 200);
    main.show();
    QWidget tool;
    tool.resize(250, 150);
    tool.show();
    // The frame around a window is known once it is on the screen, so the sizes are read after
    // this wait. The expected positions are worked out from the frames, as a window manager may
    // add borders.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    const QSize toolFrame = tool.frameGeometry().size();
    const QRect mainFrame = main.frameGeometry();
    // There is no room on the right, as 700 + 300 + 10 + 250 exceeds 1024. Without borders x
    // becomes 1024 - 250 - 300 - 30 = 444.
    PlaceRightOfMainWindow(&main, &tool);
    EXPECT_EQ(tool.frameGeometry().topLeft(),
              QPoint(1024 - toolFrame.width() - mainFrame.width() - 30, mainFrame.y()));
    // Below there is no room either: 520 + 200 + 10 + 150 exceeds 768, so without borders y
    // becomes 338.
    PlaceBelowMainWindow(&main, &tool);
    EXPECT_EQ(tool.frameGeometry().topLeft(),
              QPoint(mainFrame.x(), 768 - toolFrame.height() - mainFrame.height() - 80));
    EXPECT_EQ(tool.frameGeometry().size(), toolFrame);
}
