// The COM port settings window with devsim devices as ports, real settings files and the real
// message windows; the rate of a reopened port is read back from the pty.
#include "ui/port/CPortSettings.h"

#include "FileSizeLimit.h"
#include "PortWindowTest.h"
#include "Ser2netProcess.h"
#include "serial/PortWindowRules.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/NoticeFlags.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/messages/SettingsWriteReport.h"
#include "ui/port/CPortNum.h"

#include <QComboBox>
#include <QPushButton>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Object names of the four lists. The position is the key used throughout: 0 rate, 1 data bits, 2
// parity, 3 stop bits, the same order as in ListChoices and kLineParameterFields, so these have to
// change together.
const char* const kLists[] = {"rateList", "dataBitsList", "parityList", "stopBitsList"};

// The output rate of the open port as the pty reports it.
speed_t PortRate() {
    // No open port and a failed query both give B0, so a comparison with an expected rate fails
    // instead of using unset data.
    termios tio{};
    if (Session.handle == kNoPortHandle || tcgetattr(Session.handle, &tio) != 0) {
        return B0;
    }
    return cfgetospeed(&tio);
}

// Fixture for choosing line parameters and applying them. Three places are compared: the window's
// working copy seen through its lists and buttons, CurrentSettings with the settings file, and the
// open port, whose rate is read from the terminal itself. Choosing changes the first alone; SET
// and a confirmed OK carry it into the others, and DEFAULT replaces it with the default values.
class PortSettingsTest : public PortWindowTest {
protected:
    CPortSettings* Open() {
        auto* window = new CPortSettings;
        window_ = window;
        window->ShowModeless();
        Drive(window);
        EXPECT_TRUE(NextTick());
        return window;
    }
    QComboBox* List(int i) const { return Find<QComboBox>(QString::fromLatin1(kLists[i])); }
    bool Enabled(const char* button) const { return Button(button)->isEnabled(); }
    bool ChooseIn(int list, std::string_view text) const {
        return Choose(QString::fromLatin1(kLists[list]),
                      QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }
    // COM3 present, configured and (with connect) connected.
    void OnePort(bool connect) {
        ASSERT_TRUE(AddPort(3));
        Rescan();
        ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "COM_PORT=", "COM3"));
        // Set even without connect, so that a window opened over an unconnected session still has
        // a configured port, which DEFAULT then opens.
        CurrentSettings.COM_PORT = "COM3";
        if (connect) {
            ASSERT_TRUE(ConnectConfigured("COM3"));
        }
    }
};

// The choices of the four lists, in the window's order.
std::vector<std::vector<std::string_view>> ListChoices() {
    return {{kRateChoices.begin(), kRateChoices.end()},
            {kDataBitsChoices.begin(), kDataBitsChoices.end()},
            {kParityChoices.begin(), kParityChoices.end()},
            {kStopBitsChoices.begin(), kStopBitsChoices.end()}};
}

TEST_F(PortSettingsTest, ListsHoldTheChoicesInOrderAndShowTheValuesInForce) {
    CurrentSettings.COM_PARITY = "even";
    CurrentSettings.COM_STOP = "1.5";
    Open();
    SaveShot(Window(), QStringLiteral("PortSettings"));
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - COM Port Settings"));
    // Placed while it is made, when only the client size is known.
    const QPoint expected =
        PercentWindowPosition(PrimaryScreenSize(), Window()->size(), 50.0, 20.0);
    EXPECT_EQ(Window()->frameGeometry().topLeft(), expected);
    EXPECT_EQ(Window()->focusWidget(), Button("okButton"));
    const std::vector<std::vector<std::string_view>> choices = ListChoices();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(List(i)->count(), static_cast<int>(choices[i].size())) << kLists[i];
        for (int k = 0; k < List(i)->count(); ++k) {
            EXPECT_EQ(List(i)->itemText(k).toStdString(), choices[i][k]) << kLists[i];
        }
    }
    EXPECT_EQ(List(0)->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(List(1)->currentText(), QStringLiteral("8"));
    EXPECT_EQ(List(2)->currentText(), QStringLiteral("Even")) << "matched without regard to case";
    EXPECT_EQ(List(3)->currentText(), QStringLiteral("1.5"));
    // The stored "even" and the listed "Even" count as the same value; a comparison by letter case
    // would turn SET on with nothing changed.
    EXPECT_FALSE(Enabled("setButton"));
    EXPECT_TRUE(Enabled("defaultButton")) << "1.5 stop bits is no default";
    for (const char* name : {"defaultButton", "setButton"}) {
        EXPECT_FALSE(Button(name)->isDefault()) << name;
    }
}

TEST_F(PortSettingsTest, EveryChoiceSetsTheWorkingCopyAndSetFollowsIt) {
    Open();
    EXPECT_FALSE(Enabled("defaultButton")) << "all four at their defaults";
    const std::vector<std::vector<std::string_view>> choices = ListChoices();
    for (int i = 0; i < 4; ++i) {
        for (std::string_view choice : choices[i]) {
            SCOPED_TRACE(std::string(kLists[i]) + " " + std::string(choice));
            ASSERT_TRUE(ChooseIn(i, choice));
            EXPECT_EQ(List(i)->currentText().toStdString(), choice);
            // The settings in force are all defaults, so a list is changed exactly when it leaves
            // its default: 19200 in the rate list turns SET on, 9600 turns it off again.
            EXPECT_EQ(Enabled("setButton"), choice != kLineParameterFields[i].defaultValue);
            EXPECT_FALSE(Enabled("defaultButton")) << "until SET, the settings in force are the "
                                                      "defaults";
        }
        // Back to the default before the next list, or this change would keep SET on while the
        // other list shows its default.
        ASSERT_TRUE(ChooseIn(i, kLineParameterFields[i].defaultValue));
    }
    EXPECT_EQ(CurrentSettings, DefaultSettingsRecord()) << "choosing alone changes nothing";

    // 19200 enables SET, not DEFAULT; after SET, DEFAULT and not SET.
    ASSERT_TRUE(ChooseIn(0, "19200"));
    EXPECT_TRUE(Enabled("setButton"));
    EXPECT_FALSE(Enabled("defaultButton"));
    Click(QStringLiteral("setButton"));
    // The buttons answer different questions: SET compares the lists with the settings in force,
    // DEFAULT compares the settings in force with the defaults. Once 19200 is applied the first
    // pair agrees and the second differs, so they swap on the tick.
    ASSERT_TRUE(NextTick());
    EXPECT_FALSE(Enabled("setButton"));
    EXPECT_TRUE(Enabled("defaultButton"));
    EXPECT_EQ(CurrentSettings.COM_BPS, "19200");
    EXPECT_EQ(StoredValue("COM_BPS"), "19200");
    EXPECT_EQ(Session.handle, kNoPortHandle) << "not connected: SET only stores";
}

TEST_F(PortSettingsTest, AnUnlistedRateShowsNoSelectionAndOkAsksNothing) {
    CurrentSettings.COM_BPS = "110";
    Open();
    // 110 is none of the choices, so nothing is selected, yet this must not count as a change: the
    // window keeps 110 and OK neither asks nor overwrites it.
    EXPECT_EQ(List(0)->currentIndex(), -1);
    EXPECT_TRUE(List(0)->currentText().isEmpty());
    EXPECT_FALSE(Enabled("setButton"));
    // Stands ready before the click, because a message box would open inside it. Had a question
    // come, it would have been answered and Answered() would be true.
    ModalAnswer none({ModalAction::Button(QStringLiteral("okButton"))}, 300);
    Click(QStringLiteral("okButton"));
    ASSERT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(none.Answered());
    EXPECT_EQ(CurrentSettings.COM_BPS, "110");
}

TEST_F(PortSettingsTest, SetWhileConnectedReopensThePortAtTheNewRate) {
    OnePort(true);
    ASSERT_EQ(PortRate(), static_cast<speed_t>(B9600));
    Open();
    ASSERT_TRUE(ChooseIn(0, "19200"));
    ASSERT_TRUE(ChooseIn(2, "Even"));
    ModalAnswer none({ModalAction::Button(QStringLiteral("okButton"))}, 300);
    Click(QStringLiteral("setButton"));
    EXPECT_FALSE(none.Answered()) << "a successful reopening shows no message";
    EXPECT_TRUE(Session.connected);
    EXPECT_NE(Session.handle, kNoPortHandle);
    EXPECT_EQ(PortRate(), static_cast<speed_t>(B19200));
    EXPECT_EQ(StoredValue("COM_BPS"), "19200");
    EXPECT_EQ(StoredValue("COM_PARITY"), "Even");
    EXPECT_EQ(StoredValue("COM_PORT"), "COM3");
}

// A port on another machine: the new rate travels to its RFC 2217 server, which sets it on the
// device (read back on the device's side of the pty).
TEST_F(PortSettingsTest, SetWhileConnectedToARemotePortSetsTheRateOnTheServersDevice) {
    if (!DevsimProcess::available() || !Ser2netProcess::available()) {
        GTEST_SKIP() << "needs devsim and ser2net";
    }
    DevsimProcess device({"--link", temp_.file("ttyR")});
    ASSERT_TRUE(device.ready()) << device.error();
    Ser2netProcess server;
    ASSERT_TRUE(server.start(temp_.str(), temp_.file("ttyR"), Ser2netProcess::Mode::Rfc2217))
        << server.error();
    // The table is read and written back with one line added, so entries already in it stay. The
    // line ties COM4 to the server's address.
    WriteBytes(table_, ReadBytes(table_) + "COM4=" + server.url() + "\n");
    ASSERT_TRUE(WaitUntil(
        [this] {
            Rescan();
            return IsPortInList("COM4", Session.portCount, Session.portNames);
        },
        20000));
    ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "COM_PORT=", "COM4"));
    ASSERT_TRUE(ConnectConfigured("COM4"));
    // A second descriptor on the device. Line settings belong to the terminal and not to a
    // descriptor, so this one sees what the server sets through its own. O_NOCTTY keeps the
    // terminal from becoming the test's controlling one, and O_NONBLOCK keeps open from waiting
    // for a carrier.
    const int deviceSide = open(temp_.file("ttyR").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(deviceSide, 0);
    const auto deviceRate = [deviceSide] {
        termios tio{};
        return tcgetattr(deviceSide, &tio) == 0 ? cfgetospeed(&tio) : B0;
    };
    EXPECT_EQ(deviceRate(), static_cast<speed_t>(B9600));
    Open();
    ASSERT_TRUE(ChooseIn(0, "57600"));
    ModalAnswer none({ModalAction::Button(QStringLiteral("okButton"))}, 300);
    Click(QStringLiteral("setButton"));
    EXPECT_FALSE(none.Answered()) << "a successful reopening shows no message";
    EXPECT_TRUE(Session.connected);
    // Read without any further wait: when the click returns, the new rate has to be on the device
    // already.
    EXPECT_EQ(deviceRate(), static_cast<speed_t>(B57600));
    EXPECT_EQ(StoredValue("COM_BPS"), "57600");
    close(deviceSide);
}

// devsim is a pty, which keeps 8 data bits and no parity whatever it is told: SET after SET of
// another frame keeps the port connected, also when only the data bits or the parity change.
TEST_F(PortSettingsTest, SetAgainAndAgainOnAPtyKeepsThePortConnected) {
    OnePort(true);
    Open();
    // A message would open inside the click, so an answer left unused means none came.
    const ModalAnswer none({ModalAction::Button(QStringLiteral("okButton"))});
    // Each pair is a list index and a choice that differs from the value then in force, so SET has
    // something to apply every time: data bits go to 6 and later 5, parity to Even and later Odd.
    // A step changes one parameter only, which includes the frames the pty does not take on.
    const std::vector<std::pair<int, const char*>> steps = {{1, "6"},     {2, "Even"}, {3, "2"},
                                                            {0, "19200"}, {1, "5"},    {2, "Odd"}};
    for (const auto& [list, choice] : steps) {
        SCOPED_TRACE(choice);
        ASSERT_TRUE(ChooseIn(list, choice));
        Click(QStringLiteral("setButton"));
        ASSERT_FALSE(none.Answered()) << MessageText(none.Seen()).toStdString();
        EXPECT_TRUE(Session.connected);
        EXPECT_NE(Session.handle, kNoPortHandle);
    }
    EXPECT_EQ(PortRate(), static_cast<speed_t>(B19200));
    EXPECT_EQ(StoredValue("COM_BITS"), "5");
    EXPECT_EQ(StoredValue("COM_PARITY"), "Odd");
}

TEST_F(PortSettingsTest, SetWhoseReopeningFailsLeavesThePortNotConnected) {
    OnePort(true);
    RemovePort(3); // the device is gone, the list still names it
    Open();
    ASSERT_TRUE(ChooseIn(0, "57600"));
    MainRefreshRequest = TerminalRefreshRequest = false;
    const std::vector<SeenModal> seen =
        Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Error   "));
    EXPECT_EQ(MessageText(seen[0]),
              QStringLiteral("  \"COM3\" is not available.||Check \"Detailed COM Port List\"."));
    EXPECT_FALSE(Session.connected);
    // The new rate stays in memory and file although the port could not be opened: unlike a failed
    // change of port in the other window, nothing is rolled back, only the connection is lost.
    EXPECT_EQ(CurrentSettings.COM_BPS, "57600");
    EXPECT_EQ(StoredValue("COM_BPS"), "57600");
    // The windows that show the connection hear of it.
    EXPECT_TRUE(MainRefreshRequest && TerminalRefreshRequest);
}

TEST_F(PortSettingsTest, DefaultAsksRestoresAndOpensTheConfiguredPort) {
    Fast();
    OnePort(false);
    CurrentSettings.COM_BPS = "115200";
    CurrentSettings.COM_STOP = "2";
    // The file gets the same non-default values as memory; otherwise 9600 found there later would
    // not show that DEFAULT wrote it.
    ASSERT_TRUE(SaveSettingsRecord(SettingsFilePath, CurrentSettings));
    Open();
    ASSERT_TRUE(Enabled("defaultButton"));

    std::vector<SeenModal> seen =
        Answering([&] { Click(QStringLiteral("defaultButton")); }, {Answer("cancelButton")});
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Confirmation"));
    EXPECT_EQ(MessageText(seen[0]),
              QStringLiteral("|Are you sure you want to restore the default settings? |"));
    EXPECT_EQ(CurrentSettings.COM_BPS, "115200");
    EXPECT_FALSE(Session.connected);

    // OK answers the question; the notice after it needs no button and is left to close by itself,
    // hence LetClose.
    seen = Answering([&] { Click(QStringLiteral("defaultButton")); },
                     {Answer("okButton"), LetClose()});
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[1].className, QStringLiteral("COneshotMsgPos"));
    EXPECT_EQ(seen[1].Line(QStringLiteral("messageLine")).text,
              QStringLiteral("Settings have been reset to default values."));
    EXPECT_FALSE(LineParametersDifferFromDefaults(CurrentSettings));
    EXPECT_EQ(StoredValue("COM_BPS"), "9600");
    EXPECT_EQ(StoredValue("COM_STOP"), "1");
    EXPECT_TRUE(Session.connected) << "the present configured port is opened";
    EXPECT_EQ(PortRate(), static_cast<speed_t>(B9600));
    ASSERT_TRUE(NextTick());
    EXPECT_FALSE(Enabled("defaultButton"));
    EXPECT_EQ(List(0)->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(List(3)->currentText(), QStringLiteral("1"));
}

TEST_F(PortSettingsTest, OkAsksAboutChangesAndAppliesThemOnlyWhenConfirmed) {
    Fast();
    // Cancel runs first because it leaves the file as it was; the OK pass writes 4800, and a
    // Cancel pass after it would find that instead of 9600.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        OnePort(true);
        Open();
        ASSERT_TRUE(ChooseIn(0, "4800"));
        const std::vector<SeenModal> seen =
            Answering([&] { Click(QStringLiteral("okButton")); },
                      {Answer(confirm ? "okButton" : "cancelButton")});
        ASSERT_TRUE(WaitForDeletion(window_));
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(MessageText(seen[0]),
                  QStringLiteral("Settings have been changed.||Is it OK to save this "
                                 "configuration?"));
        EXPECT_EQ(CurrentSettings.COM_BPS, confirm ? "4800" : "9600");
        EXPECT_EQ(StoredValue("COM_BPS"), confirm ? "4800" : "9600");
        EXPECT_TRUE(Session.connected);
        EXPECT_EQ(PortRate(), static_cast<speed_t>(confirm ? B4800 : B9600));
        ClosePort(Session);
        Session.connected = false;
        CurrentSettings = DefaultSettingsRecord();
        devices_.clear();
    }
}

// The port is changed in the COM port number window while a settings window is open: OK and
// DEFAULT of the settings window keep that port (and anything else changed meanwhile) and reopen
// it, taking over only the four line parameters.
TEST_F(PortSettingsTest, OkAndDefaultKeepThePortChosenMeanwhileInAnotherWindow) {
    Fast();
    for (const bool useDefault : {false, true}) {
        SCOPED_TRACE(useDefault ? "DEFAULT" : "OK");
        ASSERT_TRUE(AddPort(3));
        ASSERT_TRUE(AddPort(5));
        Rescan();
        ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "COM_PORT=", "COM3"));
        ASSERT_TRUE(ConnectConfigured("COM3"));
        if (useDefault) {
            // DEFAULT is on only when the settings in force differ from the defaults, so this pass
            // needs a rate other than 9600.
            CurrentSettings.COM_BPS = "38400";
            ASSERT_TRUE(SaveSettingsRecord(SettingsFilePath, CurrentSettings));
        }
        // The pointer is kept because the helpers act on one window at a time: Drive hands them to
        // the port number window and later back to this one.
        CPortSettings* settings = Open();
        // Pending while COM3 is still the port; the window must not bring that older port back
        // when the choice is applied later.
        ASSERT_TRUE(ChooseIn(0, "19200"));

        // Meanwhile: COM5 through the COM port number window, a function key text elsewhere.
        QPointer<CPortNum> portNumber = new CPortNum;
        portNumber->ShowModeless(&PortNumberOpen);
        Drive(portNumber);
        ASSERT_TRUE(NextTick());
        ASSERT_TRUE(Choose(QStringLiteral("portList"), QStringLiteral("COM5")));
        ASSERT_TRUE(NextTick());
        Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
        ASSERT_EQ(CurrentSettings.COM_PORT, "COM5");
        portNumber->close();
        ASSERT_TRUE(WaitForDeletion(portNumber));
        // A value this window does not edit, changed in memory and file alike; if the window saved
        // a copy taken when it opened, the text would be lost.
        CurrentSettings.MEM[2] = "ECHO kept";
        ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "MEM2=", "ECHO kept"));

        Drive(settings);
        if (useDefault) {
            Answering([&] { Click(QStringLiteral("defaultButton")); },
                      {Answer("okButton"), LetClose()});
        } else {
            Answering([&] { Click(QStringLiteral("okButton")); }, {Answer("okButton")});
            ASSERT_TRUE(WaitForDeletion(window_));
        }
        // OK applies the pending 19200. DEFAULT discards it along with the 38400 set at the start
        // and ends at 9600.
        const std::string rate = useDefault ? "9600" : "19200";
        EXPECT_EQ(CurrentSettings.COM_PORT, "COM5");
        EXPECT_EQ(CurrentSettings.MEM[2], "ECHO kept");
        EXPECT_EQ(CurrentSettings.COM_BPS, rate);
        EXPECT_EQ(StoredValue("COM_PORT"), "COM5");
        EXPECT_EQ(StoredValue("MEM2"), "ECHO kept");
        EXPECT_EQ(StoredValue("COM_BPS"), rate);
        EXPECT_TRUE(Session.connected) << "COM5 reopened";
        EXPECT_EQ(PortRate(), static_cast<speed_t>(useDefault ? B9600 : B19200));
        // OK has already deleted its window, which leaves window_ null; after DEFAULT the window
        // is still open and has to be closed here.
        if (!window_.isNull()) {
            window_->close();
            ASSERT_TRUE(WaitForDeletion(window_));
        }
        ClosePort(Session);
        Session.connected = false;
        CurrentSettings = DefaultSettingsRecord();
        // A pass writes port, rate and MEM2 to the file, so the file is reset as well as memory
        // before the next one.
        ASSERT_TRUE(SaveSettingsRecord(SettingsFilePath, CurrentSettings));
        devices_.clear();
    }
}

TEST_F(PortSettingsTest, EscAndTypingDoNothingEnterTakesStandardHandling) {
    Open();
    ASSERT_TRUE(ChooseIn(0, "4800"));
    List(0)->setFocus();
    Type("abc12");
    Press(Qt::Key_Backspace);
    EXPECT_EQ(List(0)->currentText(), QStringLiteral("4800"));
    Press(Qt::Key_Escape);
    Button("okButton")->setFocus();
    Press(Qt::Key_Escape);
    ASSERT_TRUE(NextTick());
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(CurrentSettings.COM_BPS, "9600");

    // Space and Enter on a button press it: SET applies the choice.
    Button("setButton")->setFocus();
    Press(Qt::Key_Space);
    EXPECT_EQ(CurrentSettings.COM_BPS, "4800");
    ASSERT_TRUE(ChooseIn(0, "1200"));
    Button("setButton")->setFocus();
    Press(Qt::Key_Return);
    EXPECT_EQ(CurrentSettings.COM_BPS, "1200");
    // Enter in a list is the dialog's OK.
    ASSERT_TRUE(ChooseIn(0, "2400"));
    List(0)->setFocus();
    // The dialog's OK asks before applying, as 2400 is pending. Cancel at the question still
    // closes the window, only without the change, so 1200 from the last SET remains.
    const std::vector<SeenModal> seen =
        Answering([&] { Press(Qt::Key_Return); }, {Answer("cancelButton")});
    ASSERT_EQ(seen.size(), 1U);
    ASSERT_TRUE(WaitForDeletion(window_));
    EXPECT_EQ(CurrentSettings.COM_BPS, "1200");
}

TEST_F(PortSettingsTest, AFailedSettingsWriteIsReportedOnce) {
    Open();
    ASSERT_TRUE(ChooseIn(0, "38400"));
    QString text;
    {
        // Lives only in this block: both presses of SET fail to write, and the limit is gone
        // before the checks below read the file.
        const FileSizeLimit full(16);
        ModalAnswer answer({ModalAction::Button(QStringLiteral("okButton"))});
        // The text is collected while the box is open, as it is gone once answered. Lines are
        // joined without a separator so that a file path broken across lines can still be found
        // whole.
        answer.SetOnSeen([&](QWidget* box) {
            for (const SeenLine& line : ReadWindow(box).lines) {
                text += line.text;
            }
        });
        Click(QStringLiteral("setButton"));
        EXPECT_TRUE(answer.Answered());
        // The next failure stays silent.
        ASSERT_TRUE(ChooseIn(0, "57600"));
        ModalAnswer none({ModalAction::Button(QStringLiteral("okButton"))}, 300);
        Click(QStringLiteral("setButton"));
        EXPECT_FALSE(none.Answered());
    }
    EXPECT_TRUE(text.contains(QString::fromStdString(SettingsFilePath))) << text.toStdString();
    EXPECT_EQ(CurrentSettings.COM_BPS, "57600") << "the change holds in memory";
    // A failed write must not damage what was there: the old rate is still read from the file, not
    // a cut-off record.
    EXPECT_EQ(StoredValue("COM_BPS"), "9600");
    EXPECT_TRUE(SettingsWriteFailureShown());
}

} // namespace
