// The Port menu's three windows opened from the real main window: where they open, how often,
// the refusal with too many ports, and a user's round through them with devsim ports.
#include "app/WindowOpeners.h"
#include "ui/framework/WindowPlacement.h"

#include "AppWindowTest.h"
#include "app/CVexalDlg.h"
#include "app/PortCommands.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/port/CPortDetails.h"
#include "ui/port/CPortNum.h"
#include "ui/port/CPortSettings.h"

#include <QAction>
#include <QApplication>

#include <termios.h>

namespace {

// Each test triggers the real menu actions, takes the resulting window from the main window under
// the same command, and checks it against global flags, the settings file and the open port. Those
// flags outlive a single command, so a test sets the ones it checks to the opposite value just
// before triggering. Where a message box is expected, a ModalScript is created first, because the
// box appears while the action or click is still running. Titles are waited for, not compared at
// once.
class PortWindowCommandsTest : public AppWindowTest {
protected:
    void Choose(MenuCommand command) { dialog_->MenuAction(command)->trigger(); }
    bool TitleBecomes(const QString& title) {
        return RunUntil([&] { return dialog_->windowTitle() == title; });
    }
    // The other windows go first, while the main window and the base fixture still exist. This
    // also covers a settings window that the main window no longer returns for its command.
    void TearDown() override {
        CloseOtherWindows();
        AppWindowTest::TearDown();
    }
};

TEST_F(PortWindowCommandsTest, PortNumberOpensOnceBelowTheMainWindow) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    // Cleared after start-up, so that a true value below can only come from the command.
    MainRefreshRequest = false;
    Choose(MenuCommand::PortNumber);
    // The cast gives null for a missing window and for one of another class, so the assertion
    // covers both.
    auto* window = qobject_cast<CPortNum*>(dialog_->Window(MenuCommand::PortNumber).data());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(PortNumberOpen);
    EXPECT_TRUE(MainRefreshRequest);
    // The expected corner is worked out from the window's real frame size, so it holds for any
    // font or window decoration.
    EXPECT_EQ(window->frameGeometry().topLeft(),
              BelowMainWindowPosition(dialog_->frameGeometry(), window->frameGeometry().size(),
                                      ScreenHeight));

    MainRefreshRequest = false;
    Choose(MenuCommand::PortNumber);
    EXPECT_EQ(dialog_->Window(MenuCommand::PortNumber).data(), window) << "one at a time";
    EXPECT_TRUE(MainRefreshRequest) << "raised in every case";
}

TEST_F(PortWindowCommandsTest, PortDetailsOpensOnceRightOfTheMainWindowUnlessTooManyPorts) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    // Setting the flag by hand reaches the refusal without a machine full of ports.
    TooManyPorts = true;
    {
        ModalScript script;
        Choose(MenuCommand::PortDetails);
        EXPECT_EQ(script.Seen(),
                  QStringList{QStringLiteral(
                      "[Vexal : Information] Too many COM ports to display in the detailed "
                      "list.  / Select a COM port from the \"COM Port Number\" dialog.")});
    }
    EXPECT_TRUE(dialog_->Window(MenuCommand::PortDetails).isNull());
    EXPECT_FALSE(PortDetailsOpen);

    TooManyPorts = false;
    // A close request left over from earlier must be cleared by opening, or it would still be
    // pending against the new window.
    PortDetailsCloseRequest = true;
    Choose(MenuCommand::PortDetails);
    auto* window = qobject_cast<CPortDetails*>(dialog_->Window(MenuCommand::PortDetails).data());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(PortDetailsOpen);
    EXPECT_FALSE(PortDetailsCloseRequest);
    EXPECT_EQ(window->frameGeometry().topLeft(),
              RightOfMainWindowPosition(dialog_->frameGeometry(), window->frameGeometry().size(),
                                        ScreenWidth));
    Choose(MenuCommand::PortDetails);
    EXPECT_EQ(dialog_->Window(MenuCommand::PortDetails).data(), window);
}

TEST_F(PortWindowCommandsTest, PortSettingsOpensAnotherWindowEachTime) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    Choose(MenuCommand::PortSettings);
    // QPointer becomes null if the window is deleted, so the check after the second command shows
    // that the first window survived; a plain pointer would dangle.
    const QPointer<QWidget> first = dialog_->Window(MenuCommand::PortSettings);
    Choose(MenuCommand::PortSettings);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(dialog_->Window(MenuCommand::PortSettings).isNull());
    // Different addresses prove two windows only because both are known to be alive here.
    EXPECT_NE(first.data(), dialog_->Window(MenuCommand::PortSettings).data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(dialog_->Window(MenuCommand::PortSettings)->isVisible());
}

// A user's round: choose another port in the detailed list, change its rate, release it with
// "NONE" in the COM port number window; the main window's title follows each step.
TEST_F(PortWindowCommandsTest, PickConnectChangeTheRateAndDisconnect) {
    // Both devices run before start-up, so COM20 can be connected at once and COM21 is there to be
    // picked. The handles keep them running until the test ends.
    auto com20 = StartDevice(20);
    auto com21 = StartDevice(21);
    WriteIni({{"COM_PORT", "COM20"}, {"START_DISP", "OFF"}});
    Start();
    ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (COM20)")));

    Choose(MenuCommand::PortDetails);
    WindowDriver details(dialog_->Window(MenuCommand::PortDetails));
    {
        ModalScript script;
        // COM21 is the second of the two devices started, and the box below confirms that this row
        // stands for it.
        details.Click(QStringLiteral("rowRadio2"));
        ASSERT_TRUE(NextTick());
        details.Click(QStringLiteral("setButton"));
        EXPECT_EQ(script.Seen(), QStringList{QStringLiteral("[Vexal : Information] Successfully "
                                                            "connected to  \"COM21\"")});
    }
    ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (COM21)")));
    EXPECT_EQ(IniValue("COM_PORT"), "COM21");

    Choose(MenuCommand::PortSettings);
    WindowDriver settings(dialog_->Window(MenuCommand::PortSettings));
    ASSERT_TRUE(settings.Choose(QStringLiteral("rateList"), QStringLiteral("19200")));
    settings.Click(QStringLiteral("setButton"));
    termios tio{};
    // The rate is read back from the open port itself, so a change that reached only the settings
    // file would fail. cfgetospeed gives a speed code, hence the comparison with B19200 and not
    // with the number 19200.
    ASSERT_EQ(tcgetattr(Session.handle, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(IniValue("COM_BPS"), "19200");

    Choose(MenuCommand::PortNumber);
    WindowDriver number(dialog_->Window(MenuCommand::PortNumber));
    ASSERT_TRUE(NextTick());
    ASSERT_TRUE(number.Choose(QStringLiteral("portList"), QStringLiteral("NONE")));
    ASSERT_TRUE(NextTick());
    {
        ModalScript script;
        number.Click(QStringLiteral("setButton"));
        EXPECT_EQ(script.Seen(), QStringList{QStringLiteral(
                                     "[Vexal : Information]   \"COM21\" has been disconnected. / "
                                     " COM port is undefined.")});
    }
    ASSERT_TRUE(TitleBecomes(QStringLiteral("Vexal   (NONE)")));
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(IniValue("COM_PORT"), "NONE");
    // The detailed list heard of it too.
    ASSERT_TRUE(RunUntil([&] {
        // This window has stayed open since the first step, and the disconnection was made in
        // another one, so its title is waited for.
        return dialog_->Window(MenuCommand::PortDetails)->windowTitle() ==
               QStringLiteral("Vexal - Detailed COM Port List  (NONE)  ");
    }));
}

} // namespace
