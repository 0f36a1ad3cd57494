// The main window after start-up: its layout, title, menu state and keys, and the port watch of
// its timer against real devices (devsim) that come and go.
#include "AppWindowTest.h"
#include "FileSizeLimit.h"

#include "app/CVexalDlg.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Start() returns the boxes seen during start-up in order. The lists compared below begin with
// this entry, so a missing splash fails them too.
const QString kSplash = QStringLiteral("[splash]");
// Compared letter for letter, so the spelling counts: the reconnect boxes say "Information" where
// this one and Connected() say "Infomation".
const QString kUpdated = QStringLiteral("[Vexal : Infomation] COM port list has been updated.");
QString NotAvailable(const char* port) {
    return QStringLiteral("[Vexal : Error   ]   \"") + QString::fromLatin1(port) +
           QStringLiteral("\" is not available. / Check \"Detailed COM Port List\".");
}
// The box of a connection made at start-up. A reconnect by the timer has other wording (lower-case
// "connected", two spaces before the name, no full stop), so this helper does not serve those
// tests.
QString Connected(const char* port) {
    return QStringLiteral("[Vexal : Infomation] Successfully Connected to \"") +
           QString::fromLatin1(port) + QStringLiteral("\".");
}

// The helpers go through dialog_, so a test calls Start() before using them. ManyPortsTest builds
// on this fixture as well.
class MainWindowTest : public AppWindowTest {
protected:
    bool Enabled(MenuCommand command) const { return dialog_->MenuAction(command)->isEnabled(); }
    // Runs the timer until a served refresh shows the title.
    bool TitleBecomes(const QString& title) {
        return RunUntil([&] { return dialog_->windowTitle() == title; });
    }
};

TEST_F(MainWindowTest, LayoutFollowsTheTemplateInDialogUnits) {
    // Without this entry the terminal screen is requested at start-up and opened by the first
    // tick, as the START_DISP test further down shows.
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    // The template's coordinates count from below the menu bar, so the expected places are moved
    // down by its height, and the window's expected height grows by the same amount.
    const int bar = dialog_->findChild<QMenuBar*>(QStringLiteral("mainMenuBar"))->height();
    struct Control {
        const char* name;
        int x, y, w, h;
    };
    // Position and size in dialog units. The three controls share one right edge: 68 + 124, 143 +
    // 49 and 16 + 176 all give 192.
    const Control controls[] = {
        {"titleText", 68, 13, 124, 8},
        {"screenButton", 143, 29, 49, 17},
        {"statusText", 16, 54, 176, 14},
    };
    for (const Control& c : controls) {
        auto* widget = dialog_->findChild<QWidget*>(QString::fromLatin1(c.name));
        // Ends the test on a renamed or missing control, before the geometry check below would go
        // through a null pointer.
        ASSERT_NE(widget, nullptr) << c.name;
        QRect expected = dialog_->DluRect(c.x, c.y, c.w, c.h);
        expected.translate(0, bar);
        EXPECT_EQ(widget->geometry(), expected) << c.name;
    }
    // The label keeps its right edge and top, and is at least as wide as its template place.
    auto* label = dialog_->findChild<QLabel*>(QStringLiteral("screenLabel"));
    // The place ends at 77 + 65 = 142, one unit before the button at 143. With the right edge
    // fixed, a longer text can only widen the label to the left.
    QRect labelPlace = dialog_->DluRect(77, 33, 65, 8);
    labelPlace.translate(0, bar);
    EXPECT_EQ(label->geometry().right(), labelPlace.right());
    EXPECT_EQ(label->geometry().top(), labelPlace.top());
    EXPECT_GE(label->width(), labelPlace.width());
    // Measured with the label's own font, so a font wider than the template allows for still shows
    // the whole text.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    auto* logo = dialog_->findChild<QLabel*>(QStringLiteral("logoPicture"));
    // Only the logo's position is in dialog units. The picture keeps its 70 by 64 pixels whatever
    // the dialog font is.
    EXPECT_EQ(logo->pos(), QPoint(dialog_->DluX(11), dialog_->DluY(6) + bar));
    EXPECT_EQ(logo->pixmap().size(), QSize(70, 64));
    auto* title = dialog_->findChild<QLabel*>(QStringLiteral("titleText"));
    EXPECT_EQ(title->text(), QStringLiteral("Vexal  :  Serial Port Terminal"));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(dialog_->findChild<QLabel*>(QStringLiteral("screenLabel"))->text(),
              QStringLiteral("Terminal Screen  ---"));
    EXPECT_EQ(dialog_->ScreenButton()->text(), QStringLiteral("ON"));
    EXPECT_EQ(dialog_->size(), QSize(dialog_->DluX(CVexalDlg::kWidthDlu),
                                     dialog_->DluY(CVexalDlg::kHeightDlu) + bar));
    SaveShot(dialog_.get(), QStringLiteral("main-window"));
}

TEST_F(MainWindowTest, MenuStateInTheInternalStateWithoutPort) {
    // No settings are written, so no port is configured. The terminal screen is requested by
    // default but not open yet, which is why its item is still expected to be enabled below.
    Start();
    EXPECT_FALSE(Enabled(MenuCommand::Save));
    EXPECT_FALSE(Enabled(MenuCommand::CloseFile));
    EXPECT_FALSE(Enabled(MenuCommand::Connect)) << "no port configured";
    EXPECT_FALSE(Enabled(MenuCommand::Disconnect));
    EXPECT_FALSE(Enabled(MenuCommand::ResetPort));
    EXPECT_TRUE(Enabled(MenuCommand::TerminalScreen));
    EXPECT_TRUE(Enabled(MenuCommand::FunctionKeyTable));
    for (MenuCommand always :
         {MenuCommand::Open, MenuCommand::SaveAs, MenuCommand::RestoreDefaults, MenuCommand::Exit,
          MenuCommand::PortNumber, MenuCommand::PortDetails, MenuCommand::PortSettings,
          MenuCommand::CommandFormat, MenuCommand::ScreenOption, MenuCommand::MainOption,
          MenuCommand::About}) {
        EXPECT_TRUE(Enabled(always));
    }
    // Windows that open raise their flags; the refresh request greys their items.
    TerminalScreenOpen = true;
    FunctionKeyTableOpen = true;
    MainRefreshRequest = true;
    // The tick that serves the request clears it, so the cleared flag is the sign that the menu
    // and the button text are up to date.
    ASSERT_TRUE(RunUntil([&] { return !MainRefreshRequest; }));
    EXPECT_FALSE(Enabled(MenuCommand::TerminalScreen));
    EXPECT_FALSE(Enabled(MenuCommand::FunctionKeyTable));
    EXPECT_EQ(dialog_->ScreenButton()->text(), QStringLiteral("OFF"));
    // These flags are globals raised by hand, so the test lowers them again itself.
    TerminalScreenOpen = false;
    FunctionKeyTableOpen = false;
}

TEST_F(MainWindowTest, EnterAndEscDoNothingTypingGoesToTheOpenTerminalScreen) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    // A plain QDialog closes on Esc and clicks its default button on Enter. The checks below show
    // that the window stays and that neither key counts as typing for the terminal screen.
    QTest::keyClick(dialog_.get(), Qt::Key_Return);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(TerminalFocusRequest);
    // Nor do they click the focused ON/OFF button (which would open the terminal screen).
    dialog_->activateWindow();
    // A widget has the keyboard focus only in the active window, so the focus check below depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    dialog_->ScreenButton()->setFocus();
    ASSERT_TRUE(dialog_->ScreenButton()->hasFocus());
    // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so both
    // are tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dialog_->ScreenButton(), key);
    }
    // A click could show up as a pending request or as a window already opened, so both are
    // checked, along with the button's text.
    EXPECT_FALSE(TerminalOpenRequest);
    EXPECT_TRUE(dialog_->Window(MenuCommand::TerminalScreen).isNull());
    EXPECT_EQ(dialog_->ScreenButton()->text(), QStringLiteral("ON"));
    EXPECT_TRUE(dialog_->isVisible());

    // The flag alone stands for an open screen here: no terminal window exists, as checked above.
    // Typing then shows as a request for focus.
    TerminalScreenOpen = true;
    QTest::keyClick(dialog_->ScreenButton(), Qt::Key_A);
    EXPECT_TRUE(TerminalFocusRequest);
    // Cleared so that the next key has to raise it again by itself.
    TerminalFocusRequest = false;
    QTest::keyClick(dialog_.get(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(TerminalFocusRequest) << "system keys are swallowed as well";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the File menu did not open";
    TerminalScreenOpen = false;
}

TEST_F(MainWindowTest, TitleShowsEachPortState) {
    {
        Start();
        EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (NONE)"));
    }
    // Configured but absent: the error at start-up, then "-NC".
    dialog_.reset();
    // The file is rewritten while no window exists, so the second Start() is the one that reads
    // COM5.
    WriteIni({{"COM_PORT", "COM5"}, {"START_DISP", "OFF"}});
    EXPECT_EQ(Start(), (QStringList{kSplash, NotAvailable("COM5")}));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (COM5-NC)"));
    // Connect depends on a port being configured, not on its being present: it is off with no port
    // set and on for the absent COM5.
    EXPECT_TRUE(Enabled(MenuCommand::Connect));
    EXPECT_FALSE(Enabled(MenuCommand::Disconnect));
}

TEST_F(MainWindowTest, ConnectedPortVanishesThenItsHandleIsReleased) {
    // The device is there before Start(), so start-up connects by itself and asks no question.
    auto device = StartDevice(7);
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    EXPECT_EQ(Start(), (QStringList{kSplash, Connected("COM7")}));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (COM7)"));
    EXPECT_TRUE(Session.connected);
    // 0 is a valid descriptor, so an open port is tested with >= 0 and a released one against
    // kNoPortHandle.
    EXPECT_GE(Session.handle, 0);
    EXPECT_TRUE(Enabled(MenuCommand::Disconnect));
    EXPECT_TRUE(Enabled(MenuCommand::ResetPort));
    EXPECT_FALSE(Enabled(MenuCommand::Connect));

    // Created after Start(), so its list holds only the boxes of the port watch, and before the
    // device stops, so that it is there to answer them.
    ModalScript script;
    device->Stop();
    ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (COM7-NC)")));
    EXPECT_EQ(script.Seen(), (QStringList{kUpdated, NotAvailable("COM7")}));
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(Session.handle, kNoPortHandle) << "the dead port is let go at once";
    EXPECT_TRUE(Enabled(MenuCommand::Connect));
    // Losing the device changes the connection, not the configuration: the port stays stored and
    // can come back.
    EXPECT_EQ(IniValue("COM_PORT"), "COM7");
}

TEST_F(MainWindowTest, ConfiguredPortReturnsAndOkReconnectsAndStoresIt) {
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    EXPECT_EQ(Start(), (QStringList{kSplash, NotAvailable("COM7")}));
    // The stored port differs from the one in force, so storing it shows.
    WriteIni({{"COM_PORT", "COM9"}, {"START_DISP", "OFF"}});

    // With no rules given, the script accepts the question, which leads to the reconnect.
    ModalScript script;
    auto device = StartDevice(7);
    ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (COM7)")));
    EXPECT_EQ(script.Seen(),
              (QStringList{kUpdated,
                           QStringLiteral("[Vexal : Confirmation] Do you want to connect to "
                                          "\"COM7\" ?"),
                           QStringLiteral("[Vexal : Information] Successfully connected to  "
                                          "\"COM7\"")}));
    EXPECT_TRUE(Session.connected);
    EXPECT_GE(Session.handle, 0);
    EXPECT_EQ(IniValue("COM_PORT"), "COM7");
}

TEST_F(MainWindowTest, AReconnectTheFileCannotStoreIsReported) {
    // The port is stored as every other setting is: a file that cannot take it is reported.
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    EXPECT_EQ(Start(), (QStringList{kSplash, NotAvailable("COM7")}));
    WriteIni({{"COM_PORT", "COM9"}, {"START_DISP", "OFF"}});

    ModalScript script;
    auto device = StartDevice(7);
    {
        // The names and values of the two entries (COM_PORT, COM9, START_DISP, OFF) alone make 25
        // characters, so a limit of 16 cannot hold the rewritten file. The limit ends with this
        // block, before the file is read back.
        const FileSizeLimit full(16);
        ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (COM7)")));
        // The title can change before the box about the file has been recorded, so the fourth box
        // is waited for separately while the limit still holds.
        ASSERT_TRUE(RunUntil([&] { return script.Seen().size() >= 4; }));
    }
    EXPECT_EQ(script.Seen().mid(0, 3),
              (QStringList{kUpdated,
                           QStringLiteral("[Vexal : Confirmation] Do you want to connect to "
                                          "\"COM7\" ?"),
                           QStringLiteral("[Vexal : Information] Successfully connected to  "
                                          "\"COM7\"")}));
    // Only the file's path is required in the fourth box, not its exact wording. value(3) gives an
    // empty string if the box is missing, where an index would run past the list.
    EXPECT_TRUE(script.Seen().value(3).contains(QString::fromStdString(IniPath())))
        << script.Seen().value(3).toStdString();
    EXPECT_TRUE(Session.connected);
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM7") << "the port holds for this run";
    EXPECT_EQ(IniValue("COM_PORT"), "COM9");
}

TEST_F(MainWindowTest, ConfiguredPortReturnsAndCancelLeavesNoPortForThisRun) {
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    Start();
    // A rule pairs a piece of a box's text with the object name of the button to press. The update
    // notice matches no rule and is still recorded.
    ModalScript script(
        {{QStringLiteral("Do you want to connect"), QStringLiteral("cancelButton")}});
    auto device = StartDevice(7);
    ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (NONE)")));
    EXPECT_EQ(script.Seen(),
              (QStringList{kUpdated, QStringLiteral("[Vexal : Confirmation] Do you want to "
                                                    "connect to \"COM7\" ?")}));
    EXPECT_FALSE(Session.connected);
    // Refusing sets the port to NONE in memory only. With no port in force Connect is disabled
    // too, unlike after a device vanishes, when the port stays configured.
    EXPECT_EQ(CurrentSettings.COM_PORT, "NONE");
    EXPECT_EQ(IniValue("COM_PORT"), "COM7") << "the file keeps its port";
    EXPECT_FALSE(Enabled(MenuCommand::Connect));
}

TEST_F(MainWindowTest, ConfiguredPortReturnsButCannotBeOpenedLeavesNoPortForThisRun) {
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    Start();
    ModalScript script;
    auto device = StartDevice(7);
    // Another program holds the device (as picocom or tio would), so opening it fails. No tick
    // runs before the lock is taken: the timer is served only once the test waits below.
    const int holder = open((temp_.file("ttyV0")).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes a lock already held elsewhere fail the test at once instead of blocking it.
    // flock is advisory, so it stops only programs that ask for the lock themselves.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (NONE)")));
    // Closing the descriptor releases the lock. It happens only after the title shows the failed
    // attempt, or the reconnect could succeed.
    close(holder);
    EXPECT_EQ(script.Seen(),
              (QStringList{kUpdated,
                           QStringLiteral("[Vexal : Confirmation] Do you want to connect to "
                                          "\"COM7\" ?"),
                           NotAvailable("COM7")}));
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(CurrentSettings.COM_PORT, "NONE");
    EXPECT_EQ(IniValue("COM_PORT"), "COM7") << "the file keeps its port";
    EXPECT_FALSE(Enabled(MenuCommand::Connect));
    EXPECT_TRUE(dialog_->TimerRunning(CVexalDlg::kMainTimer)) << "the watch goes on";
}

// At real speed: the one-second start delay, the two-second splash and notice as they are.
TEST_F(MainWindowTest, AnotherPortAppearingIsOnlyAnnouncedAtRealSpeed) {
    // Dropped before Start(), because the splash runs inside it and would otherwise still be
    // shortened.
    fastWaits_.reset();
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Start(), (QStringList{kSplash, NotAvailable("COM7")}));
    EXPECT_GE(clock.elapsed(), 2000) << "the splash stands for two seconds";

    ModalScript script;
    auto device = StartDevice(8);
    // Both conditions are needed: the scan has counted the new device, and the window has caught
    // up with it.
    ASSERT_TRUE(RunUntil([] { return Session.portCount == 1 && !MainRefreshRequest; }, 10000));
    // The notice holds the tick for two seconds; let it end.
    ASSERT_TRUE(RunUntil(
        [&] { return script.Seen().size() == 1 && QApplication::activeModalWidget() == nullptr; },
        5000));
    // Three more ticks ask nothing more.
    for (int i = 0; i < 3; ++i) {
        NextTick();
    }
    // COM8 is not the configured port, so no question follows the notice and the title stays on
    // the missing COM7.
    EXPECT_EQ(script.Seen(), QStringList{kUpdated});
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(Session.portNames[0], "COM8");
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (COM7-NC)"));
}

// At real speed: the watch goes on while the two-second notice stands, so a second change in
// that time is announced while the first notice is still open.
TEST_F(MainWindowTest, ASecondChangeDuringTheNoticeIsAnnouncedAtOnce) {
    fastWaits_.reset();
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    ModalScript script;
    auto first = StartDevice(8);
    // Runs in the notice's own loop: the second device comes while the first notice stands,
    // and the second notice is looked for while it still does.
    std::unique_ptr<Device> second;
    // A QPointer turns null when its widget is deleted, so the timer below can look at the first
    // notice after it has gone.
    QPointer<QWidget> firstNotice;
    bool secondWhileFirstStood = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        // The second condition keeps COM9 from being started again: once the first notice is
        // deleted, firstNotice is null again while second is still set.
        if (firstNotice.isNull() && second == nullptr) {
            firstNotice = modal;
            second = StartDevice(9);
        } else if (modal != firstNotice && !firstNotice.isNull() && firstNotice->isVisible()) {
            // Reached only when another box is the active one while the first is still visible, so
            // two notices shown one after the other would not count.
            secondWhileFirstStood = true;
        }
    });
    // Looking every 20 ms leaves most of the two-second notice for the second device to be started
    // and found.
    watch.start(20);
    ASSERT_TRUE(RunUntil(
        [&] { return script.Seen().size() == 2 && QApplication::activeModalWidget() == nullptr; },
        15000));
    watch.stop();
    EXPECT_EQ(script.Seen(), (QStringList{kUpdated, kUpdated}));
    EXPECT_TRUE(secondWhileFirstStood);
    EXPECT_EQ(Session.portCount, 2);
}

TEST_F(MainWindowTest, FirstScanWaitsTenTicks) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    // Started after Start(), so the scan at start-up has missed it and only the timer's scan can
    // count it.
    auto device = StartDevice(3);
    ModalScript script;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunUntil([] { return Session.portCount == 1; }, 5000));
    // Ten ticks of 100 ms pass before the first scan (the timer is not shortened).
    EXPECT_GE(clock.elapsed(), 900);
    // The nominal wait is 10 x 100 ms = 1000 ms. The lower bound of 900 allows for timer slack,
    // and this upper one for a slow machine.
    EXPECT_LT(clock.elapsed(), 4000);
}

} // namespace

namespace {

TEST_F(MainWindowTest, StartDispOnOpensTheTerminalScreenOnTheFirstTick) {
    Start();
    // Start() only leaves the request pending; the window itself is opened by a tick, which also
    // clears the request.
    ASSERT_TRUE(TerminalOpenRequest);
    ASSERT_TRUE(RunUntil([&] {
        return !dialog_->Window(MenuCommand::TerminalScreen).isNull() && TerminalScreenOpen;
    }));
    EXPECT_FALSE(TerminalOpenRequest);
    ASSERT_TRUE(RunUntil([&] { return !MainRefreshRequest; }));
    EXPECT_EQ(dialog_->ScreenButton()->text(), QStringLiteral("OFF"));
    EXPECT_FALSE(Enabled(MenuCommand::TerminalScreen));

    // Closed by its request, the screen goes and the main window follows.
    TerminalScreenOpen = false;
    // Set together before the next tick: the screen counts as closed, its window is to go, and the
    // main window is to redraw its button and menu.
    TerminalCloseRequest = true;
    MainRefreshRequest = true;
    ASSERT_TRUE(RunUntil([&] { return dialog_->Window(MenuCommand::TerminalScreen).isNull(); }));
    // Waited for separately from the window's removal, because the button text is right only once
    // the refresh has been served.
    ASSERT_TRUE(RunUntil([&] { return !MainRefreshRequest; }));
    EXPECT_EQ(dialog_->ScreenButton()->text(), QStringLiteral("ON"));
    EXPECT_TRUE(Enabled(MenuCommand::TerminalScreen));
}

} // namespace

namespace {

TEST_F(MainWindowTest, AboutEntryOfTheWindowMenuOpensTheAboutBox) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    ModalScript script;
    bool triggered = false;
    // Scheduled before the event is sent, because the menu runs its own event loop and sendEvent
    // returns only after the menu has closed.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed ASSERT here leaves only the lambda. triggered then stays false, and the check
        // after sendEvent ends the test.
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Vexalについて(&A)..."));
        triggered = true;
        menu->actions()[0]->trigger();
        // Triggering the action from code does not close the popup, so it is closed by hand to end
        // the menu's loop.
        menu->close();
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 60),
                            dialog_->mapToGlobal(QPoint(5, 60)));
    QApplication::sendEvent(dialog_.get(), &click);
    ASSERT_TRUE(triggered);
    ASSERT_TRUE(RunUntil([&] { return !script.Seen().isEmpty(); }, 3000));
    EXPECT_TRUE(
        script.Seen()[0].startsWith(QStringLiteral("[About  Vexal - Serial Port Terminal ]")))
        << script.Seen()[0].toStdString();
}

TEST_F(MainWindowTest, HelpMenuAboutOpensTheAboutBox) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    ModalScript script;
    dialog_->MenuAction(MenuCommand::About)->trigger();
    // Checked without waiting: trigger() returns only after the box has been shown and answered,
    // while the window menu's test has to wait for its box.
    ASSERT_EQ(script.Seen().size(), 1);
    EXPECT_TRUE(
        script.Seen()[0].startsWith(QStringLiteral("[About  Vexal - Serial Port Terminal ]")));
}

} // namespace

namespace {

// Builds a port list of any length without running devices: the symbolic links are enough for the
// ports to be counted.
class ManyPortsTest : public MainWindowTest {
protected:
    // Hand-added ports COM1..COMn, each a link to a character device that is always there.
    void WritePortTable(int count) {
        MakeConfigFolder();
        std::string table;
        for (int i = 1; i <= count; ++i) {
            const std::string link = temp_.file("null" + std::to_string(i));
            // A second call, as when 30 ports grow to 31, meets the links of the first, and
            // create_symlink throws on an existing path. Removing a missing link is no error.
            std::filesystem::remove(link);
            std::filesystem::create_symlink("/dev/null", link);
            table += "COM" + std::to_string(i) + "=" + link + "\n";
        }
        WriteBytes(PortTable(), table);
    }
};

TEST_F(ManyPortsTest, ThirtyPortsAreNotTooMany) {
    WritePortTable(30);
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    EXPECT_EQ(Session.portCount, 30);
    EXPECT_FALSE(TooManyPorts);
    // Index 29 is the last of 30 entries. It also pins the order by number: sorted as text, COM9
    // would stand here.
    EXPECT_EQ(Session.portNames[29], "COM30");
}

TEST_F(ManyPortsTest, ThirtyOnePortsAreTooManyAtStart) {
    WritePortTable(31);
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    // The count is not cut off at 30; the excess is told by the separate flag.
    EXPECT_EQ(Session.portCount, 31);
    EXPECT_TRUE(TooManyPorts);
}

TEST_F(ManyPortsTest, TheThirtyFirstPortClosesTheDetailedList) {
    WritePortTable(30);
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    // Raised by hand in place of a real list window, so that the 31st port has something to close.
    PortDetailsOpen = true;
    ModalScript script;
    WritePortTable(31);
    ASSERT_TRUE(RunUntil([] { return PortDetailsCloseRequest; }));
    EXPECT_TRUE(TooManyPorts);
    EXPECT_EQ(script.Seen(),
              QStringList{QStringLiteral("[Vexal : Information] Too many COM ports to display in "
                                         "the detailed list. / The \"Detailed COM Port List\" "
                                         "will be closed.")})
        << "no timed notice while there are too many";
    EXPECT_EQ(Session.portCount, 31);
    PortDetailsOpen = false;
}

TEST_F(MainWindowTest, WrappedMenuBarEndsStartUpWithTheFontSize) {
    // A menu font so large that "Help" no longer fits beside "File".
    const QFont before = QApplication::font("QMenuBar");
    QFont huge = before;
    huge.setPixelSize(60);
    // Set before Start(), which builds the menu bar, and for the QMenuBar class only, so the
    // message box keeps its normal font.
    QApplication::setFont(huge, "QMenuBar");
    WriteIni({{"START_DISP", "OFF"}});
    const QStringList seen = Start();
    // The font belongs to the whole application, so it is restored before the checks, whatever
    // their outcome.
    QApplication::setFont(before, "QMenuBar");
    // The box names the message box font's size, not the 60 pixels of the menu. QFontInfo gives
    // the size really used, where QFont::pixelSize() is -1 for a font set in points.
    const int n = QFontInfo(QApplication::font("QMessageBox")).pixelSize();
    EXPECT_EQ(seen,
              (QStringList{kSplash, QStringLiteral("[Vexal : Error   ] Windows Text Font "
                                                   "size Settings / Text font size (") +
                                        QString::number(n) + QStringLiteral(" ) is too large")}));
    EXPECT_TRUE(dialog_->StartupEnded());
    // Passes when there is no file or when its bytes are unchanged. The existence test comes first
    // so that a missing file is not read.
    EXPECT_FALSE(std::filesystem::exists(IniPath()) &&
                 ReadBytes(IniPath()) != IniBytes({{"START_DISP", "OFF"}}))
        << "no settings file was touched";
}

} // namespace

namespace {

TEST_F(MainWindowTest, CloseBoxEndsTheProgramInTheInternalState) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    bool finished = false;
    // Connected before close(), since the signal comes during that call.
    QObject::connect(dialog_.get(), &QDialog::finished, [&] { finished = true; });
    dialog_->close();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(dialog_->isVisible());
    // Closing does not delete the dialog, which dialog_ still owns, so its timer can be asked
    // about afterwards.
    EXPECT_FALSE(dialog_->TimerRunning(CVexalDlg::kMainTimer));
}

} // namespace
