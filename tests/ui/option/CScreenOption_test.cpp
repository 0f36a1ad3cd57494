// The terminal screen option window on the offscreen platform: real clicks, the settings file on
// disk, and the real terminal screen taking each change up.
#include "ui/option/CScreenOption.h"

#include "OptionWindowTest.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "ui/framework/AppTick.h"

#include <QApplication>
#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include <string>
#include <vector>

namespace {

// Drives the terminal screen option window with real clicks and key presses and follows each
// change from CurrentSettings to the settings file and the request flags. The terminal screen
// lowers those flags when it takes a change up on a later tick. Tests without an open terminal
// screen therefore read the raised flags directly, while tests with one wait for them to fall and
// then look at the screen. The fixture saves CurrentSettings to a fresh file first, so a test that
// needs other start values must set them before Open().
class ScreenOptionTest : public OptionWindowTest {
protected:
    CScreenOption* Open() { return OpenWindow<CScreenOption>(&ScreenOptionOpen); }

    // The log as transactions would have left it.
    static void FillLog(int n) {
        for (int k = 1; k <= n; ++k) {
            AppendLogLine(OperationLog, "line " + std::to_string(k) + "\r");
        }
    }
    // The flags are globals that stay raised until they are served. Lowering them right before a
    // click is what ties a flag seen afterwards to that click.
    static void LowerScreenRequests() {
        TerminalRefreshRequest = TerminalResetRequest = TerminalFocusRequest = false;
    }
    // Checked() also gives false when no button has the name, so the names must match the object
    // names exactly for this to mean anything.
    bool NoneChecked(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            if (Checked(name)) {
                return false;
            }
        }
        return true;
    }
};

// The four numbers are x, y, width and height in dialog units. They fit the 239 by 135 window: OK
// ends at 165 + 62 = 227 across and 114 + 14 = 128 down, which leaves 12 and 7 units to the edges.
const TemplateControl kTemplate[] = {
    {"checkStartDisp", "Display Terminal Screen at Startup", 14, 7, 127, 10},
    {"checkAutoClr", "Clear Command Line After Sending", 14, 21, 138, 10},
    {"checkLineNum", "Line Number", 14, 36, 55, 10},
    {"checkFuncKey", "Show Function Keys", 14, 51, 80, 10},
    {"checkEnblNull", "Allow Sending Empty Command Lines", 14, 67, 133, 10},
    {"labelLength", "Max Command Length  -----", 14, 84, 89, 8},
    {"radioLengthN", "N (48)", 109, 83, 36, 10},
    {"radioLengthM", "M (56)", 152, 83, 37, 10},
    {"radioLengthW", "W (64)", 192, 83, 38, 10},
    {"labelColour", "Background Color  -----------", 14, 100, 90, 8},
    {"radioNavy", "Navy", 109, 99, 33, 10},
    {"radioBlack", "Black", 152, 99, 32, 10},
    {"radioSystem", "System", 192, 99, 39, 10},
    {"okButton", "OK", 165, 114, 62, 14},
};

} // namespace

TEST_F(ScreenOptionTest, TemplatePlacesLabelsAndGroups) {
    CScreenOption* window = Open();
    SaveShot(window, QStringLiteral("CScreenOption"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vexal - Terminal Screen Option"));
    EXPECT_EQ(window->size(), window->DluRect(0, 0, 239, 135).size());
    ExpectTemplatePlaces(*window, kTemplate);
    // Buttons in one exclusive group clear each other, so lengths and colours need separate
    // groups, or picking a colour would unmark the length. Two missing groups would compare equal
    // as null pointers, and the EXPECT_NE below fails in that case.
    auto group = [&](const char* name) { return Find<QRadioButton>(name)->group(); };
    EXPECT_EQ(group("radioLengthM"), group("radioLengthN"));
    EXPECT_EQ(group("radioLengthW"), group("radioLengthN"));
    EXPECT_EQ(group("radioBlack"), group("radioNavy"));
    EXPECT_EQ(group("radioSystem"), group("radioNavy"));
    EXPECT_NE(group("radioNavy"), group("radioLengthN"));
    EXPECT_TRUE(Button("okButton")->isDefault());
    EXPECT_TRUE(ClippedControls(window).isEmpty())
        << ClippedControls(window).join(' ').toStdString();
    // The length label ends at 103, exactly 6 units before the button at 109. The colour label
    // ends at 104 and leaves only 5, so there the template's own gap is the one required.
    ExpectTextGaps(*window, {{"labelLength", "radioLengthN", 14 + 89, 109},
                             {"labelColour", "radioNavy", 14 + 90, 109}});
    // CurrentSettings: N, NAVY, START_DISP and FUNC_KEY on.
    EXPECT_TRUE(Checked("radioLengthN"));
    EXPECT_TRUE(Checked("radioNavy"));
    EXPECT_TRUE(Checked("checkStartDisp"));
    EXPECT_FALSE(Checked("checkAutoClr"));
    EXPECT_FALSE(Checked("checkLineNum"));
    EXPECT_TRUE(Checked("checkFuncKey"));
    EXPECT_FALSE(Checked("checkEnblNull"));
}

TEST_F(ScreenOptionTest, SwitchesWriteTheirKeysAndThoseTheScreenShowsRefreshIt) {
    struct Case {
        const char* control;
        std::string SettingsRecord::*field;
        const char* key;
        // Whether the click must raise TerminalRefreshRequest. For START_DISP and AUTO_CLR the
        // flag has to stay down, which is checked as strictly as the raised case.
        bool refreshes;
    };
    const Case cases[] = {
        {"checkStartDisp", &SettingsRecord::START_DISP, "START_DISP=", false},
        {"checkAutoClr", &SettingsRecord::AUTO_CLR, "AUTO_CLR=", false},
        {"checkLineNum", &SettingsRecord::LINE_NUM, "LINE_NUM=", true},
        {"checkFuncKey", &SettingsRecord::FUNC_KEY, "FUNC_KEY=", true},
        {"checkEnblNull", &SettingsRecord::ENBL_NULL, "ENBL_NULL=", true},
    };
    Open();
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.control) + (round == 0 ? " first" : " second"));
            // Taken before the click, so each round expects the opposite of the present value.
            // START_DISP goes from ON to OFF and back to ON, which covers both directions; any
            // value other than "ON" counts as off.
            const std::string wanted = CurrentSettings.*c.field == "ON" ? "OFF" : "ON";
            LowerScreenRequests();
            Click(QString::fromLatin1(c.control));
            EXPECT_EQ(CurrentSettings.*c.field, wanted);
            EXPECT_EQ(Stored(c.key), wanted);
            EXPECT_EQ(Checked(c.control), wanted == "ON");
            EXPECT_EQ(TerminalRefreshRequest, c.refreshes);
            EXPECT_FALSE(TerminalResetRequest);
        }
    }
}

TEST_F(ScreenOptionTest, EveryColourClickRewritesItsKeyAndRefreshesTheScreen) {
    struct Case {
        const char* control;
        const char* value;
    };
    // Navy first: already selected, it is written all the same.
    const Case cases[] = {{"radioNavy", "NAVY"},
                          {"radioBlack", "BLACK"},
                          {"radioSystem", "SYSTEM"},
                          {"radioSystem", "SYSTEM"},
                          {"radioNavy", "NAVY"}};
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // Puts a value in the file that none of the buttons stands for. Without it the second
        // SYSTEM click, or NAVY while already selected, would find its own value there and prove
        // no write.
        ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "BK_COLOR=", "OTHER"));
        LowerScreenRequests();
        Click(QString::fromLatin1(c.control));
        EXPECT_EQ(CurrentSettings.BK_COLOR, c.value);
        EXPECT_EQ(Stored("BK_COLOR="), c.value);
        EXPECT_TRUE(Checked(c.control));
        EXPECT_TRUE(TerminalRefreshRequest);
    }
}

TEST_F(ScreenOptionTest, ANewLengthWithAnEmptyLogAsksNothing) {
    Open();
    LowerScreenRequests();
    {
        // Armed before the click because a modal question would hold Click() until it is answered.
        // Had one come, it would be answered here and Answered() would be true.
        ModalAnswer unexpected({ModalAction::Button(QStringLiteral("okButton"))}, 300);
        Click(QStringLiteral("radioLengthW"));
        // Lets a tick pass so that a question put off until then would be noticed as well.
        ASSERT_TRUE(NextTick());
        EXPECT_FALSE(unexpected.Answered());
    }
    EXPECT_EQ(CurrentSettings.INPUT_MAX, "W");
    EXPECT_EQ(Stored("INPUT_MAX="), "W");
    EXPECT_TRUE(TerminalRefreshRequest);
    EXPECT_FALSE(TerminalResetRequest);
    EXPECT_FALSE(TerminalFocusRequest);

    // The selected length again: nothing at all.
    ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "INPUT_MAX=", "M"));
    LowerScreenRequests();
    Click(QStringLiteral("radioLengthW"));
    EXPECT_EQ(Stored("INPUT_MAX="), "M");
    EXPECT_FALSE(TerminalRefreshRequest);
    EXPECT_TRUE(Checked("radioLengthW"));
}

TEST_F(ScreenOptionTest, ANewLengthWithLogLinesAsksBeforeTheLogIsCleared) {
    FillLog(5);
    // A half typed command with the cursor behind its third character. It must survive the
    // declined question and be gone after the confirmed one.
    CommandLine = "ID?";
    CommandCursor = 3;
    // The terminal screen opens first and the option window last, so the option window is the
    // active one and the focus request has something to change.
    OpenScreen();
    ASSERT_TRUE(WaitUntil([&] { return Screen()->isVisible(); }, 5000));
    Open();

    // Declined: nothing changes.
    LowerScreenRequests();
    const SeenModal declined = AnswerWhile([&] { Click(QStringLiteral("radioLengthW")); },
                                           {ModalAction::Button(QStringLiteral("cancelButton"))},
                                           QStringLiteral("ScreenOptionClearLogQuestion"));
    EXPECT_EQ(declined.Line(QStringLiteral("middleLine")).text,
              QStringLiteral("Is it OK to clear the operation log ?"));
    EXPECT_TRUE(declined.caption.startsWith(QStringLiteral("Vexal : Confirmation")))
        << declined.caption.toStdString();
    // A QRadioButton normally checks itself when clicked, so a declined question has to end with N
    // marked again.
    EXPECT_TRUE(Checked("radioLengthN"));
    EXPECT_EQ(CurrentSettings.INPUT_MAX, "N");
    EXPECT_EQ(Stored("INPUT_MAX="), "N");
    EXPECT_FALSE(TerminalRefreshRequest || TerminalResetRequest || TerminalFocusRequest);
    // The log is cleared by the screen on its tick and not by the click, so an unwanted reset
    // would show only after one has passed.
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(OperationLog.LogLineCount, 5);
    EXPECT_EQ(CommandLine, "ID?");

    // Confirmed: the screen clears its log and command line and takes the new width.
    AnswerWhile([&] { Click(QStringLiteral("radioLengthW")); },
                {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_TRUE(Checked("radioLengthW"));
    EXPECT_EQ(CurrentSettings.INPUT_MAX, "W");
    EXPECT_EQ(Stored("INPUT_MAX="), "W");
    // Read directly after the click, before a tick can serve the flags. Waiting first would find
    // them lowered already.
    EXPECT_TRUE(TerminalResetRequest && TerminalFocusRequest && TerminalRefreshRequest);
    ASSERT_TRUE(WaitUntil(
        [] { return !TerminalResetRequest && !TerminalFocusRequest && !TerminalRefreshRequest; },
        2000));
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    EXPECT_TRUE(CommandLine.empty());
    EXPECT_TRUE(Screen()->DisplayText().empty());
    // The outer size for W with line numbers off. The sizes in the next test are taken with line
    // numbers on and cannot be compared with this one.
    EXPECT_EQ(Screen()->frameGeometry().size(), QSize(580, 740));
    EXPECT_EQ(Screen()->windowTitle(), QStringLiteral("Vexal - Terminal Screeen (NONE)  W- INS"));
    EXPECT_TRUE(WaitUntil([&] { return Screen()->isActiveWindow(); }, 2000));
}

TEST_F(ScreenOptionTest, EachChangeShowsOnTheOpenTerminalScreen) {
    // ConnectDevice() records the failure itself, so returning is enough. The port must be there
    // before the titles are read, which would otherwise name NONE instead of COM7.
    if (!ConnectDevice()) {
        return;
    }
    CTerminalScreen* screen = OpenScreen();
    ASSERT_TRUE(WaitUntil([&] { return screen->isVisible(); }, 5000));
    Open();
    // The screen lowers the flag when it takes the settings up, so each look at the screen has to
    // come after this wait.
    auto served = [] { return WaitForFlag(TerminalRefreshRequest, false); };
    // Samples one pixel near the top left corner of a fresh grab, where the window background
    // shows.
    auto corner = [&] { return QColor(screen->grab().toImage().pixel(5, 5)); };

    Click(QStringLiteral("radioBlack"));
    ASSERT_TRUE(served());
    EXPECT_TRUE(screen->DarkBackground());
    EXPECT_EQ(corner(), QColor(Qt::black));
    Click(QStringLiteral("radioSystem"));
    ASSERT_TRUE(served());
    EXPECT_FALSE(screen->DarkBackground());
    // The System choice is compared with the application palette and not with fixed colours, so
    // the check holds under whatever palette the platform supplies.
    EXPECT_EQ(corner(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("logLine0"))
                  ->palette()
                  .color(QPalette::WindowText),
              QApplication::palette().color(QPalette::WindowText));
    Click(QStringLiteral("radioNavy"));
    ASSERT_TRUE(served());
    EXPECT_EQ(corner(), QColor(1, 36, 86));

    Click(QStringLiteral("checkLineNum"));
    ASSERT_TRUE(served());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("prompt"))->text(),
              QStringLiteral("LINE   >"));
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("commandLine"))->x(), 87);
    EXPECT_EQ(screen->frameGeometry().size(), QSize(510, 740));

    // No answer is armed because the log is still empty and a new length then asks nothing. Steps
    // that add log lines must stay below this one.
    Click(QStringLiteral("radioLengthM"));
    ASSERT_TRUE(served());
    // Going from N to M widens the window from 510 to 570 and leaves the height at 740.
    EXPECT_EQ(screen->frameGeometry().size(), QSize(570, 740));
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("buttonF1"))->width(), 70);
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Vexal - Terminal Screeen (COM7)  M- INS"));

    // FUNC_KEY starts as ON, so this click hides the keys. The height drops by 65, from 740 to
    // 675, the width stays, and the Send button goes too.
    Click(QStringLiteral("checkFuncKey"));
    ASSERT_TRUE(served());
    EXPECT_EQ(screen->frameGeometry().size(), QSize(570, 675));
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("buttonSend"))->isVisible());
    SaveShot(screen, QStringLiteral("ScreenOptionAppliedToTerminal"));

    // Empty command lines are sent once allowed: the log shows the empty echo.
    Click(QStringLiteral("checkEnblNull"));
    ASSERT_TRUE(served());
    CommandLine.clear();
    CommandCursor = 0;
    screen->SendCommandLineNow();
    // At least one line, since more may follow the echo. Only the first is compared, and its label
    // starts with the number 1, padded to four places, because line numbers were switched on
    // above.
    EXPECT_GE(OperationLog.LogLineCount, 1);
    EXPECT_EQ(OperationLog.lines[0], "[]\r");
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("logLine0"))->text(),
              QStringLiteral("   1|  []"));
}

TEST_F(ScreenOptionTest, ValuesOutsideTheChoicesLeaveTheGroupsAsTheyAre) {
    // Hold() writes memory and file alike and must run before Open(), which marks the buttons from
    // these values. Opening must not replace unknown values with a default.
    Hold(&SettingsRecord::INPUT_MAX, "X");
    Hold(&SettingsRecord::BK_COLOR, "PINK");
    Open();
    EXPECT_TRUE(NoneChecked({"radioLengthN", "radioLengthM", "radioLengthW"}));
    EXPECT_TRUE(NoneChecked({"radioNavy", "radioBlack", "radioSystem"}));
    EXPECT_EQ(CurrentSettings.INPUT_MAX, "X");
    EXPECT_EQ(CurrentSettings.BK_COLOR, "PINK");
    // A length declined with lines in the log: still no length is shown, none is stored.
    FillLog(2);
    // There is no earlier button to return to here. An exclusive Qt group does not let its checked
    // button simply be unchecked, so ending with none marked takes a deliberate step in the
    // window.
    AnswerWhile([&] { Click(QStringLiteral("radioLengthM")); },
                {ModalAction::Button(QStringLiteral("cancelButton"))});
    EXPECT_TRUE(NoneChecked({"radioLengthN", "radioLengthM", "radioLengthW"}));
    EXPECT_EQ(CurrentSettings.INPUT_MAX, "X");
    EXPECT_EQ(Stored("INPUT_MAX="), "X");
    // A refresh with another unknown value keeps what is shown.
    Click(QStringLiteral("radioBlack"));
    // Changed in memory only. The refresh must neither unmark Black nor write to the file, which
    // still holds what the click stored.
    CurrentSettings.BK_COLOR = "GREY";
    ScreenOptionRefreshRequest = true;
    ASSERT_TRUE(WaitForFlag(ScreenOptionRefreshRequest, false));
    EXPECT_TRUE(Checked("radioBlack"));
    EXPECT_EQ(Stored("BK_COLOR="), "BLACK");
}

TEST_F(ScreenOptionTest, KeysSendTheFocusToTheScreenAndNeverClose) {
    CScreenOption* window = Open();
    // Without a terminal screen a key asks for nothing.
    Press(Qt::Key_A);
    EXPECT_FALSE(TerminalFocusRequest);

    CTerminalScreen* screen = OpenScreen();
    ASSERT_TRUE(WaitUntil([&] { return screen->isVisible(); }, 5000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // OK is the default button, and in a plain QDialog Return or Enter would press it and Escape
    // would reject the dialog. The window staying visible shows that these keys are caught before
    // that.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter, Qt::Key_A}) {
        SCOPED_TRACE(key);
        Press(key);
        // Has to be read before the event loop runs again, because the screen lowers the flag as
        // it takes the focus.
        EXPECT_TRUE(TerminalFocusRequest);
        EXPECT_TRUE(WaitUntil([&] { return screen->isActiveWindow(); }, 2000));
        EXPECT_FALSE(TerminalFocusRequest);
        EXPECT_TRUE(window->isVisible());
        // The screen is active now, so the option window must be brought back before the next key
        // can reach it.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Alt with a key (a system key) as well.
    Press(Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(TerminalFocusRequest);
    EXPECT_TRUE(ScreenOptionOpen);
    EXPECT_EQ(Stored("INPUT_MAX="), "N");
}

TEST_F(ScreenOptionTest, RefreshAndCloseRequestsAreServedOnTheTick) {
    Open();
    // Changes memory without any click, so the marks can move only if the refresh reads
    // CurrentSettings again.
    CurrentSettings.INPUT_MAX = "M";
    CurrentSettings.BK_COLOR = "BLACK";
    CurrentSettings.AUTO_CLR = "ON";
    ScreenOptionRefreshRequest = true;
    ASSERT_TRUE(WaitForFlag(ScreenOptionRefreshRequest, false));
    EXPECT_TRUE(Checked("radioLengthM"));
    EXPECT_TRUE(Checked("radioBlack"));
    EXPECT_TRUE(Checked("checkAutoClr"));

    const long long before = AppTick::ServedTicks();
    ScreenOptionCloseRequest = true;
    ASSERT_TRUE(WaitForDeletion(window_));
    // Counted in ticks and not in time, so a slow machine does not matter: the request must be
    // served by the next tick.
    EXPECT_LE(AppTick::ServedTicks() - before, 1);
    EXPECT_FALSE(ScreenOptionCloseRequest);
    EXPECT_FALSE(ScreenOptionOpen);
}

TEST_F(ScreenOptionTest, OkClosesTheWindow) {
    Open();
    Click(QStringLiteral("okButton"));
    // Closing must also destroy the window and lower its open flag, not merely hide it.
    EXPECT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(ScreenOptionOpen);
}
