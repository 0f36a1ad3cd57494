// The command format window on the offscreen platform: real clicks, the settings file on disk,
// devsim as the port for the speed class.
#include "ui/option/CCommandFormat.h"

#include "FileSizeLimit.h"
#include "OptionWindowTest.h"
#include "OrdinaryUser.h"
#include "serial/SerialGlobals.h"
#include "ui/framework/AppTick.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// Clicks and presses keys in a real command format window and compares its controls,
// CurrentSettings and the settings file on disk, which do not always agree. A click normally
// changes memory first-hand and the file by a key rewrite, so the tests read both. State the
// window should find on opening is put in place before Open; changes made behind its back come
// after. Tests of the speed class first connect a device, and the failure tests break the port
// table or the file, then check which of the three places kept the old value.
class CommandFormatTest : public OptionWindowTest {
protected:
    // The window is shown with CommandFormatOpen as its open flag, which the closing tests read to
    // see that it has gone.
    CCommandFormat* Open() { return OpenWindow<CCommandFormat>(&CommandFormatOpen); }
};

// The template, control by control.
const TemplateControl kTemplate[] = {
    {"labelDelimiter", "Delimiter   -----", 13, 10, 55, 8},
    {"radioCR", "CR", 73, 9, 25, 10},
    {"radioLF", "LF", 112, 9, 23, 10},
    {"radioCRLF", "CRLF", 149, 9, 33, 10},
    {"radioSTXETX", "STX / ETX ", 188, 9, 44, 10},
    {"labelBuffer", "Max Receive Buffer Size ----", 13, 27, 91, 8},
    {"radio1024", "1024", 112, 26, 32, 10},
    {"radio2048", "2048", 149, 26, 31, 10},
    {"radio6144", "6144", 188, 26, 32, 10},
    {"labelSpeed", "Port Speed ----", 13, 44, 55, 8},
    {"radioHigh", "HIGH", 73, 43, 33, 10},
    {"radioLow", "LOW", 112, 43, 31, 10},
    {"checkTimeout", " Apply Response Timeout", 13, 62, 97, 10},
    {"okButton", "OK", 170, 69, 62, 14},
};

} // namespace

TEST_F(CommandFormatTest, TemplatePlacesLabelsAndGroups) {
    CCommandFormat* window = Open();
    SaveShot(window, QStringLiteral("CCommandFormat"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vexal - Command Format"));
    // The expected size is 239 by 90 dialog units converted by the window's own DluRect, so no
    // pixel size is fixed here.
    EXPECT_EQ(window->size(), window->DluRect(0, 0, 239, 90).size());
    ExpectTemplatePlaces(*window, kTemplate);
    // Three exclusive groups: delimiter, buffer, speed.
    auto group = [&](const char* name) { return Find<QRadioButton>(name)->group(); };
    // Two radio buttons without a group both give null and would compare equal, so these checks
    // rely on the EXPECT_NE lines below to show that the rows do not share one value.
    for (const char* name : {"radioLF", "radioCRLF", "radioSTXETX"}) {
        EXPECT_EQ(group(name), group("radioCR")) << name;
    }
    EXPECT_EQ(group("radio2048"), group("radio1024"));
    EXPECT_EQ(group("radio6144"), group("radio1024"));
    EXPECT_EQ(group("radioLow"), group("radioHigh"));
    EXPECT_NE(group("radio1024"), group("radioCR"));
    EXPECT_NE(group("radioHigh"), group("radioCR"));
    EXPECT_NE(group("radioHigh"), group("radio1024"));
    EXPECT_TRUE(group("radioCR")->exclusive());
    EXPECT_TRUE(Button("okButton")->hasFocus());
    EXPECT_TRUE(ClippedControls(window).isEmpty())
        << ClippedControls(window).join(' ').toStdString();
    // The label starts at 13 and is 91 wide, so it ends at 104; the first buffer button starts at
    // 112, which leaves 8 units for the text gap.
    ExpectTextGaps(*window, {{"labelBuffer", "radio1024", 13 + 91, 112}});

    // It shows CurrentSettings: CR, 6144 (the test settings), HIGH, time-out on.
    EXPECT_TRUE(Checked("radioCR"));
    EXPECT_TRUE(Checked("radio6144"));
    EXPECT_TRUE(Checked("radioHigh"));
    EXPECT_TRUE(Checked("checkTimeout"));
}

// The clicks run in one window without a reset between them, so each row starts from the state the
// row before it left.
TEST_F(CommandFormatTest, EveryClickSetsItsFieldAndRewritesItsKey) {
    struct Case {
        const char* control;
        // A pointer to member lets one loop check whichever field the row's control sets.
        std::string SettingsRecord::*field;
        const char* key;
        const char* value;
    };
    // The order matters. The window opens on CR, 6144, HIGH and time-out on, so the opening choice
    // comes last in its group and is clicked after another one was selected. HIGH before LOW would
    // write nothing. The two checkTimeout rows toggle it off and on again.
    const Case cases[] = {
        {"radioLF", &SettingsRecord::DELIMITER, "DELIMITER=", "LF"},
        {"radioCRLF", &SettingsRecord::DELIMITER, "DELIMITER=", "CRLF"},
        {"radioSTXETX", &SettingsRecord::DELIMITER, "DELIMITER=", "STX_ETX"},
        {"radioCR", &SettingsRecord::DELIMITER, "DELIMITER=", "CR"},
        {"radio1024", &SettingsRecord::COM_BUF, "COM_BUF=", "1K"},
        {"radio2048", &SettingsRecord::COM_BUF, "COM_BUF=", "2K"},
        {"radio6144", &SettingsRecord::COM_BUF, "COM_BUF=", "6K"},
        {"radioLow", &SettingsRecord::PORT_SPEED, "PORT_SPEED=", "LOW"},
        {"radioHigh", &SettingsRecord::PORT_SPEED, "PORT_SPEED=", "HIGH"},
        {"checkTimeout", &SettingsRecord::R_TIMEOUT, "R_TIMEOUT=", "OFF"},
        {"checkTimeout", &SettingsRecord::R_TIMEOUT, "R_TIMEOUT=", "ON"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.value);
        Click(QString::fromLatin1(c.control));
        EXPECT_EQ(CurrentSettings.*c.field, c.value);
        EXPECT_EQ(Stored(c.key), c.value);
        // A clicked radio button ends up checked; the one row with the value OFF is the check box
        // being cleared.
        EXPECT_EQ(Checked(c.control), std::string(c.value) != "OFF");
    }
    // No port was touched and no other window was asked to do anything.
    EXPECT_FALSE(Session.connected);
    EXPECT_FALSE(TerminalRefreshRequest);
    EXPECT_FALSE(MainRefreshRequest);
}

TEST_F(CommandFormatTest, TheSelectedDelimiterIsRewrittenTheSelectedSpeedIsNot) {
    Open();
    // The file disagrees with the window; only a write brings it back.
    ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "DELIMITER=", "LF"));
    // Memory still holds HIGH while the file now says LOW, so a write of the speed key would show
    // as a change back to HIGH.
    ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "PORT_SPEED=", "LOW"));
    ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "COM_BUF=", "1K"));
    Click(QStringLiteral("radioCR"));
    EXPECT_EQ(Stored("DELIMITER="), "CR");
    // The buffer size behaves like the delimiter: 6144 is already selected, yet the click replaces
    // the 1K in the file with 6K.
    Click(QStringLiteral("radio6144"));
    EXPECT_EQ(Stored("COM_BUF="), "6K");
    Click(QStringLiteral("radioHigh"));
    EXPECT_EQ(Stored("PORT_SPEED="), "LOW") << "the selected speed class writes nothing";
    EXPECT_EQ(CurrentSettings.PORT_SPEED, "HIGH");
    EXPECT_TRUE(Checked("radioHigh"));
}

// The first choice of each row stands in for an unknown value: ETX becomes CR, 9K becomes 1K and
// MID becomes HIGH. Opening the window corrects CurrentSettings but writes nothing.
TEST_F(CommandFormatTest, StoredValuesOutsideTheChoicesFallToTheFirstInMemoryOnly) {
    Hold(&SettingsRecord::DELIMITER, "ETX");
    Hold(&SettingsRecord::COM_BUF, "9K");
    Hold(&SettingsRecord::PORT_SPEED, "MID");
    Open();
    EXPECT_TRUE(Checked("radioCR"));
    EXPECT_TRUE(Checked("radio1024"));
    EXPECT_TRUE(Checked("radioHigh"));
    EXPECT_EQ(CurrentSettings.DELIMITER, "CR");
    EXPECT_EQ(CurrentSettings.COM_BUF, "1K");
    EXPECT_EQ(CurrentSettings.PORT_SPEED, "HIGH");
    EXPECT_EQ(Stored("DELIMITER="), "ETX");
    EXPECT_EQ(Stored("COM_BUF="), "9K");
    EXPECT_EQ(Stored("PORT_SPEED="), "MID");
    // Now HIGH is the class in force, so clicking it writes nothing; a delimiter click writes.
    Click(QStringLiteral("radioHigh"));
    EXPECT_EQ(Stored("PORT_SPEED="), "MID");
    Click(QStringLiteral("radioCR"));
    EXPECT_EQ(Stored("DELIMITER="), "CR");
}

TEST_F(CommandFormatTest, SpeedClickReappliesTheClassToTheConnectedPort) {
    // Without a connected device there is no port to reapply the class to, so the test body ends
    // here.
    if (!ConnectDevice()) {
        return;
    }
    Open();
    Click(QStringLiteral("radioLow"));
    EXPECT_EQ(CurrentSettings.PORT_SPEED, "LOW");
    EXPECT_EQ(Stored("PORT_SPEED="), "LOW");
    EXPECT_TRUE(Checked("radioLow"));
    EXPECT_TRUE(Session.connected);
    EXPECT_NE(Session.handle, kNoPortHandle);
    // The port opened again answers.
    EXPECT_TRUE(PurgePort(Session));
}

TEST_F(CommandFormatTest, SpeedClickWhoseResetFailsKeepsTheClassAndClosesThePort) {
    if (!ConnectDevice()) {
        return;
    }
    // The terminal screen must be open before the failure, since its title is what shows the lost
    // connection at the end.
    OpenScreen();
    ASSERT_TRUE(WaitUntil([&] { return Screen()->isVisible(); }, 5000));
    Open();
    // The port can no longer be found, so it cannot be opened again.
    PortRoots.portTablePath = temp_.file("no-ports.conf");
    // The click does not return until the error box is closed, so it runs inside AnswerWhile,
    // which presses OK.
    const SeenModal seen = AnswerWhile([&] { Click(QStringLiteral("radioLow")); },
                                       {ModalAction::Button(QStringLiteral("okButton"))},
                                       QStringLiteral("SpeedFailed"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error   "));
    EXPECT_EQ(seen.Line(QStringLiteral("upperLine")).text,
              QStringLiteral("Failed to configure  \"COM7\" !"));
    EXPECT_EQ(seen.Line(QStringLiteral("lowerLine")).text, QStringLiteral("Check COM port state."));
    EXPECT_TRUE(seen.Line(QStringLiteral("middleLine")).text.isEmpty());
    // After the failed reset the control, memory and the file all agree on HIGH, although LOW was
    // clicked.
    EXPECT_TRUE(Checked("radioHigh"));
    EXPECT_EQ(CurrentSettings.PORT_SPEED, "HIGH");
    EXPECT_EQ(Stored("PORT_SPEED="), "HIGH");
    // Closed and shown as not connected.
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(Session.handle, kNoPortHandle);
    EXPECT_TRUE(MainRefreshRequest);
    // This wait would also pass if the flag had never been raised; the title with NC below proves
    // that the refresh took place.
    ASSERT_TRUE(WaitForFlag(TerminalRefreshRequest, false));
    EXPECT_EQ(Screen()->windowTitle(),
              QStringLiteral("Vexal - Terminal Screeen (COM7-NC)  N- INS"));
}

TEST_F(CommandFormatTest, EnterAndEscDoNothing) {
    CCommandFormat* window = Open();
    // The OK button has the focus on opening, so these keys are sent where a default dialog would
    // take them as a press of OK or a cancel.
    Press(Qt::Key_Return);
    Press(Qt::Key_Enter);
    Press(Qt::Key_Escape);
    // A close requested by one of the keys could take effect later, so a tick passes before the
    // window is checked.
    ASSERT_TRUE(NextTick());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(CommandFormatOpen);
    EXPECT_EQ(Stored("DELIMITER="), "CR");
    Click(QStringLiteral("okButton"));
    // The window is deleted here, so the local pointer must not be used afterwards.
    EXPECT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(CommandFormatOpen);
}

TEST_F(CommandFormatTest, RefreshAndCloseRequestsAreServedOnTheTick) {
    Open();
    CurrentSettings.DELIMITER = "STX_ETX";
    CurrentSettings.R_TIMEOUT = "OFF";
    // The fields were changed directly, without a click, so the controls follow only once this
    // request is served.
    CommandFormatRefreshRequest = true;
    ASSERT_TRUE(WaitForFlag(CommandFormatRefreshRequest, false));
    EXPECT_TRUE(Checked("radioSTXETX"));
    EXPECT_FALSE(Checked("checkTimeout"));

    // Restore Defaults asks it to close: gone within one tick.
    const long long before = AppTick::ServedTicks();
    CommandFormatCloseRequest = true;
    ASSERT_TRUE(WaitForDeletion(window_));
    // With the counter at 40 when the request is raised, it may stand at 41 at most once the
    // window is gone; a second tick would make the difference 2.
    EXPECT_LE(AppTick::ServedTicks() - before, 1);
    EXPECT_FALSE(CommandFormatCloseRequest);
    EXPECT_FALSE(CommandFormatOpen);
}

// A settings file that cannot be read (as after Restore Defaults over a file of mode 0200) takes
// no choice, and the write report says so; as an ordinary user, for root reads any file.
TEST_F(CommandFormatTest, AnUnreadableSettingsFileIsReportedAsAFailedWrite) {
    Open();
    // Mode 0200 leaves the owner the right to write but not to read.
    ASSERT_EQ(chmod(SettingsFilePath.c_str(), 0200), 0);
    ASSERT_TRUE(HandToOrdinaryUser(temp_.path()));
    SeenModal seen;
    {
        // The change of user is confined to this block, so the mode is restored and the file read
        // back after it ends.
        const OrdinaryUserScope ordinary;
        ASSERT_TRUE(ordinary.Active());
        seen = AnswerWhile([&] { Click(QStringLiteral("radioLF")); },
                           {ModalAction::Button(QStringLiteral("okButton"))});
    }
    ASSERT_EQ(chmod(SettingsFilePath.c_str(), 0600), 0);
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error"));
    QString text;
    // The lines are joined because the test asks only that the system's error text appears
    // somewhere in the box.
    for (const SeenLine& line : seen.lines) {
        text += line.text;
    }
    EXPECT_TRUE(text.contains(QString::fromUtf8(std::strerror(EACCES)))) << text.toStdString();
    EXPECT_EQ(CurrentSettings.DELIMITER, "LF") << "the choice holds for this run";
    EXPECT_EQ(Stored("DELIMITER="), "CR");
}

TEST_F(CommandFormatTest, AFailedWriteIsReportedOnceAndTheChoiceHolds) {
    Open();
    {
        // The size limit makes the settings writes fail until the block ends.
        const FileSizeLimit full(16);
        const SeenModal seen = AnswerWhile([&] { Click(QStringLiteral("radioLF")); },
                                           {ModalAction::Button(QStringLiteral("okButton"))});
        EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error"));
        EXPECT_EQ(CurrentSettings.DELIMITER, "LF");
        EXPECT_TRUE(Checked("radioLF"));
        // The next failure is silent.
        ModalAnswer unexpected({ModalAction::Button(QStringLiteral("okButton"))}, 300);
        // This click fails on a different key, which shows that the silence covers further
        // failures of other settings too.
        Click(QStringLiteral("radio2048"));
        ASSERT_TRUE(NextTick());
        EXPECT_FALSE(unexpected.Answered());
        EXPECT_EQ(CurrentSettings.COM_BUF, "2K");
    }
    // The failed writes left the stored values whole: the file still says CR and 6K while memory
    // holds LF and 2K.
    EXPECT_EQ(Stored("DELIMITER="), "CR");
    EXPECT_EQ(Stored("COM_BUF="), "6K");
    // A write that works again is not reported.
    Click(QStringLiteral("radioCRLF"));
    EXPECT_EQ(Stored("DELIMITER="), "CRLF");
    // A failure was reported earlier in this test, so false here means the successful write
    // cleared that mark.
    EXPECT_FALSE(SettingsWriteFailureShown());
}
