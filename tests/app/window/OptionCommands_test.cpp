// The Option menu of the main window after a real start-up: each item opens its window once, in
// its place; the terminal screen's "Option" opens the terminal screen option window; a speed
// class the port refuses leaves the port closed and the titles say so.
#include "ui/framework/WindowPlacement.h"

#include "AppWindowTest.h"
#include "app/CVexalDlg.h"
#include "app/PortCommands.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/terminal/CTerminalScreen.h"

#include <QAction>
#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include <vector>

namespace {

class OptionCommandsTest : public AppWindowTest {
protected:
    void TearDown() override {
        CloseOtherWindows();
        AppWindowTest::TearDown();
    }

    void Choose(MenuCommand command) { dialog_->MenuAction(command)->trigger(); }

    // Top-level windows of that object name that are shown.
    static int Shown(const QString& objectName) {
        int count = 0;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            count += window->objectName() == objectName && window->isVisible() ? 1 : 0;
        }
        return count;
    }
};

struct OpenCase {
    const char* name;
    MenuCommand command;
    const char* objectName;
    bool* openFlag;
    bool rightOfMain; // by the rule of the main window's commands; else below it, on the screen
};

} // namespace

TEST_F(OptionCommandsTest, EachOptionItemOpensItsWindowOnceBesideTheMainWindow) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    const OpenCase cases[] = {
        {"Command Format", MenuCommand::CommandFormat, "commandFormat", &CommandFormatOpen, true},
        {"Terminal Screen Option", MenuCommand::ScreenOption, "screenOption", &ScreenOptionOpen,
         false},
        {"Main Dialog Option", MenuCommand::MainOption, "mainOption", &MainOptionOpen, false},
    };
    const QRect screen(0, 0, ScreenWidth, ScreenHeight);
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(c.command);
        QWidget* window = dialog_->Window(c.command).data();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), QString::fromLatin1(c.objectName));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(*c.openFlag);
        const QRect frame = window->frameGeometry();
        const QRect main = dialog_->frameGeometry();
        EXPECT_EQ(frame.topLeft(),
                  c.rightOfMain ? RightOfMainWindowPosition(main, frame.size(), ScreenWidth)
                                : BelowMainWindowOnScreen(main, frame.size(), screen.size()));
        if (!c.rightOfMain) {
            EXPECT_TRUE(screen.contains(frame)) << "on the screen";
            EXPECT_FALSE(frame.intersects(main)) << "not under the main window";
        }

        // The second command opens no second window.
        Choose(c.command);
        EXPECT_EQ(dialog_->Window(c.command).data(), window);
        EXPECT_EQ(Shown(QString::fromLatin1(c.objectName)), 1);

        // Closed, it opens again.
        window->close();
        ASSERT_TRUE(RunUntil([&] { return dialog_->Window(c.command).isNull(); }));
        EXPECT_FALSE(*c.openFlag);
        Choose(c.command);
        EXPECT_EQ(Shown(QString::fromLatin1(c.objectName)), 1);
    }
}

TEST_F(OptionCommandsTest, TheTerminalScreensOptionOpensTheScreenOptionWindow) {
    Start();
    ASSERT_TRUE(RunUntil([&] {
        return !dialog_->Window(MenuCommand::TerminalScreen).isNull() && TerminalScreenOpen;
    }));
    auto* screen =
        qobject_cast<CTerminalScreen*>(dialog_->Window(MenuCommand::TerminalScreen).data());
    ASSERT_NE(screen, nullptr);
    screen->RequestOption();
    ASSERT_TRUE(RunUntil([&] { return !dialog_->Window(MenuCommand::ScreenOption).isNull(); }));
    EXPECT_FALSE(ScreenOptionOpenRequest);
    EXPECT_TRUE(ScreenOptionOpen);
    EXPECT_TRUE(dialog_->Window(MenuCommand::ScreenOption)->isVisible());
    EXPECT_FALSE(dialog_->Window(MenuCommand::ScreenOption)
                     ->frameGeometry()
                     .intersects(dialog_->frameGeometry()));

    // While it is open, neither the screen's entry nor the menu opens another.
    screen->RequestOption();
    EXPECT_FALSE(ScreenOptionOpenRequest);
    ScreenOptionOpenRequest = true;
    ASSERT_TRUE(RunUntil([] { return !ScreenOptionOpenRequest; }));
    Choose(MenuCommand::ScreenOption);
    EXPECT_EQ(Shown(QStringLiteral("screenOption")), 1);
}

TEST_F(OptionCommandsTest, ASpeedClassThePortRefusesLeavesItClosedAndTheTitleShowsIt) {
    auto device = StartDevice(7);
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    Start();
    ASSERT_TRUE(Session.connected);
    ASSERT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (COM7)"));
    Choose(MenuCommand::CommandFormat);
    ASSERT_FALSE(dialog_->Window(MenuCommand::CommandFormat).isNull());

    // The port cannot be opened again (its table line is out of reach); the port watch waits
    // meanwhile, so that it does not see the port go.
    dialog_->StopMainTimer();
    const std::string table = PortRoots.portTablePath;
    PortRoots.portTablePath = temp_.file("elsewhere.conf");
    {
        ModalScript script;
        auto* low = dialog_->Window(MenuCommand::CommandFormat)
                        ->findChild<QRadioButton*>(QStringLiteral("radioLow"));
        ASSERT_NE(low, nullptr);
        QTest::mouseClick(low, Qt::LeftButton);
        EXPECT_EQ(script.Seen(),
                  (QStringList{QStringLiteral("[Vexal : Error   ] Failed to configure  \"COM7\" ! "
                                              "/ Check COM port state.")}));
    }
    PortRoots.portTablePath = table;
    dialog_->StartMainTimer();
    ASSERT_TRUE(RunUntil([&] { return dialog_->windowTitle() == "Vexal   (COM7-NC)"; }));
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(Session.handle, kNoPortHandle);
    EXPECT_TRUE(dialog_->MenuAction(MenuCommand::Connect)->isEnabled());
    EXPECT_EQ(CurrentSettings.PORT_SPEED, "HIGH");
    EXPECT_EQ(IniValue("PORT_SPEED"), "HIGH");
}

TEST(OptionWindowPlaces, BelowTheMainWindowStaysOnTheScreen) {
    struct Case {
        const char* name;
        QRect main;
        QSize window;
        QPoint place;
    };
    const QSize screen(1920, 1080);
    const Case cases[] = {
        {"top left", QRect(57, 32, 310, 150), QSize(360, 240), QPoint(57, 192)},
        // Wider than the main window at the right edge: moved left just enough.
        {"top right", QRect(1578, 32, 310, 150), QSize(360, 240), QPoint(1560, 192)},
        // Near the bottom: above the main window by the rule, kept on the screen.
        {"bottom", QRect(57, 900, 310, 150), QSize(360, 240), QPoint(57, 610)},
        {"tiny screen", QRect(0, 0, 310, 150), QSize(360, 1200), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BelowMainWindowOnScreen(c.main, c.window, screen), c.place);
    }
}
