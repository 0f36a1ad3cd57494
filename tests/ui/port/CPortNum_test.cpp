// The COM port number window with devsim devices as ports, real settings files and the real
// message windows.
#include "ui/port/CPortNum.h"

#include "PortWindowTest.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/NoticeFlags.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// Fixture for tests that open the window, pick a port and press a button. The open port lives in
// the global Session, the settings in force in CurrentSettings, and the settings file is read back
// through StoredValue, so a test can tell connection, memory and file apart. A test that loops
// over cases runs them in one fixture and has to put back whatever its next pass relies on.
class PortNumTest : public PortWindowTest {
protected:
    // Nothing here deletes the window: tests close it and wait on window_ until it is gone.
    // PortNumberOpen is handed over so that it can follow the window; it is expected to be false
    // again after the close.
    CPortNum* Open() {
        auto* window = new CPortNum;
        window_ = window;
        window->ShowModeless(&PortNumberOpen);
        Drive(window);
        // Requests raised before the window opened are served first, as a user would see.
        EXPECT_TRUE(NextTick());
        return window;
    }
    QComboBox* List() const { return Find<QComboBox>(QStringLiteral("portList")); }
    QStringList Items() const {
        QStringList items;
        for (int i = 0; i < List()->count(); ++i) {
            items << List()->itemText(i);
        }
        return items;
    }
    bool SetEnabled() const { return Button("setButton")->isEnabled(); }
    void StoreComPort(const std::string& port) {
        ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "COM_PORT=", port));
    }
    // Ports COM3 and COM5 present; with connect, COM3 connected.
    void TwoPorts(bool connect) {
        ASSERT_TRUE(AddPort(3));
        ASSERT_TRUE(AddPort(5));
        // Devices enter the session's port list only through a rescan. The list is not touched
        // when a device goes away later, which lets a test keep COM5 on offer after removing it.
        Rescan();
        if (connect) {
            StoreComPort("COM3");
            ASSERT_TRUE(ConnectConfigured("COM3"));
        }
    }
};

TEST_F(PortNumTest, ListAndCaptionFollowPortsThatComeAndGo) {
    Open();
    SaveShot(Window(), QStringLiteral("PortNum-NoPorts"));
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - COM Port Number (NONE)  "));
    EXPECT_EQ(Items(), QStringList{QStringLiteral("NONE")});
    EXPECT_EQ(List()->currentText(), QStringLiteral("NONE"));
    EXPECT_FALSE(List()->isEnabled());
    EXPECT_EQ(Window()->focusWidget(), Button("okButton"));

    ASSERT_TRUE(AddPort(3));
    ASSERT_TRUE(AddPort(5));
    ASSERT_TRUE(AddPort(12));
    Rescan();
    ASSERT_TRUE(NextTick());
    // COM12 stands after COM5; sorted as text it would come before COM3.
    EXPECT_EQ(Items(), (QStringList{"NONE", "COM3", "COM5", "COM12"}));
    EXPECT_TRUE(List()->isEnabled());

    // The configured port, present but not connected, is selected after a refresh.
    CurrentSettings.COM_PORT = "COM5";
    // The flag makes the next tick take up the configured port. COM5 is present but no port is
    // open, hence the -NC in the caption.
    PortNumberRefreshRequest = true;
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - COM Port Number (COM5-NC)  "));
    EXPECT_EQ(List()->currentText(), QStringLiteral("COM5"));
    SaveShot(Window(), QStringLiteral("PortNum-ThreePorts"));

    RemovePort(5);
    Rescan();
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Items(), (QStringList{"NONE", "COM3", "COM12"}));
    // The selected entry went with its device, so the selection falls back to NONE rather than to
    // a neighbour such as COM3.
    EXPECT_EQ(List()->currentText(), QStringLiteral("NONE"));

    RemovePort(3);
    RemovePort(12);
    Rescan();
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Items(), QStringList{QStringLiteral("NONE")});
    EXPECT_FALSE(List()->isEnabled());
}

TEST_F(PortNumTest, OpeningSelectsTheConfiguredPortOnlyWhileConnected) {
    struct Case {
        bool connected;
        const char* selection;
        const char* caption;
    };
    for (const Case c : {Case{false, "NONE", "Vexal - COM Port Number (COM3-NC)  "},
                         Case{true, "COM3", "Vexal - COM Port Number (COM3)  "}}) {
        SCOPED_TRACE(c.connected ? "connected" : "not connected");
        // Only the first pass adds the devices. They stay for the second, where the count is no
        // longer 0 and adding them again is skipped.
        if (Session.portCount == 0) {
            TwoPorts(false);
        }
        CurrentSettings.COM_PORT = "COM3";
        if (c.connected) {
            ASSERT_TRUE(ConnectConfigured("COM3"));
        }
        // The window as it opens, before any refresh request.
        PortNumberRefreshRequest = false;
        // Open runs a tick, and a pending refresh would be served there and select the configured
        // port even without a connection, so the flag has to be down before this call.
        Open();
        EXPECT_EQ(List()->currentText(), QString::fromLatin1(c.selection));
        EXPECT_EQ(Window()->windowTitle(), QString::fromLatin1(c.caption));
        // The tick: SET stays off only for the connected port itself.
        ASSERT_TRUE(NextTick());
        EXPECT_EQ(SetEnabled(), !c.connected);
        PortNumberCloseRequest = true;
        ASSERT_TRUE(WaitForDeletion(window_));
        EXPECT_FALSE(PortNumberOpen);
    }
}

TEST_F(PortNumTest, SetConnectsAtRealSpeedFromNotConnectedThenFromConnected) {
    TwoPorts(false);
    Open();
    ASSERT_TRUE(Choose(QStringLiteral("portList"), QStringLiteral("COM3")));
    ASSERT_TRUE(NextTick());
    ASSERT_TRUE(SetEnabled());

    // Fast is not called here, so the real wait counts. The click returns only after the message
    // box is answered, so the elapsed time spans the whole connection; being a lower bound, the
    // check cannot fail on a slow machine.
    QElapsedTimer clock;
    clock.start();
    std::vector<SeenModal> seen =
        Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
    EXPECT_GE(clock.elapsed(), 500) << "the connection waits 500 ms first";
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Information"));
    EXPECT_EQ(MessageText(seen[0]), QStringLiteral("|Successfully connected to  \"COM3\"|"));
    EXPECT_TRUE(Session.connected);
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM3");
    EXPECT_EQ(StoredValue("COM_PORT"), "COM3");
    EXPECT_TRUE(MainRefreshRequest && PortDetailsRefreshRequest && TerminalRefreshRequest &&
                CommandFormatRefreshRequest);
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - COM Port Number (COM3)  "));
    EXPECT_FALSE(SetEnabled()) << "the connected port itself";

    // While connected, another port enables SET within a tick; SET moves the connection.
    ASSERT_TRUE(Choose(QStringLiteral("portList"), QStringLiteral("COM5")));
    // The tick evaluates SET again: COM5 is selected while COM3 is connected, so the two differ
    // and the button comes on.
    ASSERT_TRUE(NextTick());
    EXPECT_TRUE(SetEnabled());
    seen = Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(MessageText(seen[0]), QStringLiteral("|Successfully connected to  \"COM5\"|"));
    EXPECT_TRUE(Session.connected);
    EXPECT_EQ(StoredValue("COM_PORT"), "COM5");
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - COM Port Number (COM5)  "));
}

TEST_F(PortNumTest, FailedConnectionReopensThePreviousPortSilently) {
    Fast();
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "from connected COM3" : "from not connected");
        TwoPorts(connected);
        // What must be in force again after the failure: COM3 reopened if it was connected,
        // otherwise NONE with no port open.
        const std::string previous = connected ? "COM3" : "NONE";
        const std::string stored = StoredValue("COM_PORT");
        // COM5 stays in the list, its device is gone.
        RemovePort(5);
        Open();
        ASSERT_TRUE(Choose(QStringLiteral("portList"), QStringLiteral("COM5")));
        ASSERT_TRUE(NextTick());
        const std::vector<SeenModal> seen =
            Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
        // One message in both passes: the failure is reported, the reopening of COM3 is not.
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Error   "));
        EXPECT_EQ(MessageText(seen[0]),
                  QStringLiteral("Failed to connect to \"COM5\".||Check \"Detailed COM Port "
                                 "List\"."));
        EXPECT_EQ(CurrentSettings.COM_PORT, previous);
        EXPECT_EQ(Session.connected, connected);
        EXPECT_EQ(StoredValue("COM_PORT"), stored) << "the file is not written";
        window_->close();
        ASSERT_TRUE(WaitForDeletion(window_));
        // The session outlives the window, so a port that was reopened is closed by hand before
        // its device is dropped.
        ClosePort(Session);
        Session.connected = false;
        devices_.clear();
    }
}

TEST_F(PortNumTest, SetWithNoneDisconnects) {
    Fast();
    struct Case {
        bool connected;
        const char* text;
    };
    for (const Case c : {Case{true, "  \"COM3\" has been disconnected.|| COM port is undefined."},
                         Case{false, "|COM port settings have become undefined.|"}}) {
        SCOPED_TRACE(c.connected ? "connected" : "not connected");
        TwoPorts(c.connected);
        Open();
        ASSERT_TRUE(Choose(QStringLiteral("portList"), QStringLiteral("NONE")));
        ASSERT_TRUE(NextTick());
        ASSERT_TRUE(SetEnabled());
        // With the flags down, those checked after the click must have been raised since. The
        // window is still open, so its own open flag is put back.
        ClearNoticeFlags();
        PortNumberOpen = true;
        const std::vector<SeenModal> seen =
            Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Information"));
        EXPECT_EQ(MessageText(seen[0]), QString::fromLatin1(c.text));
        EXPECT_FALSE(Session.connected);
        EXPECT_EQ(Session.handle, kNoPortHandle);
        EXPECT_EQ(CurrentSettings.COM_PORT, "NONE");
        EXPECT_EQ(StoredValue("COM_PORT"), "NONE");
        // PortNumberRefreshRequest is among them, so this window refreshes itself on the tick that
        // follows and its caption turns to NONE.
        EXPECT_TRUE(MainRefreshRequest && FunctionKeyTableRefreshRequest &&
                    CommandFormatRefreshRequest && PortDetailsRefreshRequest &&
                    ScreenOptionRefreshRequest && MainOptionRefreshRequest &&
                    TerminalRefreshRequest && PortNumberRefreshRequest);
        ASSERT_TRUE(NextTick());
        EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - COM Port Number (NONE)  "));
        window_->close();
        ASSERT_TRUE(WaitForDeletion(window_));
        devices_.clear();
    }
}

TEST_F(PortNumTest, SetWithoutPortsShowsTheSelectionError) {
    Open();
    ASSERT_TRUE(NextTick());
    // SET stays on with no ports in the list, and the press is what brings up the error. With
    // ports present the same NONE is applied instead, as in the disconnecting test above.
    ASSERT_TRUE(SetEnabled());
    const std::vector<SeenModal> seen =
        Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Error   "));
    EXPECT_EQ(MessageText(seen[0]),
              QStringLiteral("Port Sellection Error||No available COM ports detected."));
    EXPECT_EQ(StoredValue("COM_PORT"), "NONE");
    EXPECT_FALSE(Session.connected);
}

TEST_F(PortNumTest, OkAppliesAChangedSelectionOnlyWhenConnectedAndConfirmed) {
    Fast();
    struct Case {
        const char* what;
        bool connected;
        const char* choose;
        // One entry for each message box, in the order they appear: for a confirmed change to COM5
        // the first OK answers the question and the second the result message. Without a question
        // there is nothing to answer, so the list is empty.
        std::vector<std::vector<ModalAction>> answers;
        const char* questionText; // empty: no question
        const char* portAfter;
        bool connectedAfter;
    };
    // A changed selection counts only with a connection: COM5 chosen while not connected is
    // dropped on OK and the port stays NONE.
    const Case cases[] = {
        {"changed, connected, Cancel",
         true,
         "COM5",
         {Answer("cancelButton")},
         "Setting has been changed.||Is it OK to apply this configuration?",
         "COM3",
         true},
        {"changed, connected, OK",
         true,
         "COM5",
         {Answer("okButton"), Answer("okButton")},
         "Setting has been changed.||Is it OK to apply this configuration?",
         "COM5",
         true},
        {"changed, not connected", false, "COM5", {}, "", "NONE", false},
        {"unchanged, connected", true, "COM3", {}, "", "COM3", true},
        // "NONE" while connected disconnects as SET with "NONE" does.
        {"NONE, connected, OK",
         true,
         "NONE",
         {Answer("okButton"), Answer("okButton")},
         "Setting has been changed.||Is it OK to apply this configuration?",
         "NONE",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoPorts(c.connected);
        Open();
        ASSERT_TRUE(Choose(QStringLiteral("portList"), QString::fromLatin1(c.choose)));
        ASSERT_TRUE(NextTick());
        // Lowered after the opening tick so that the later check sees what OK does; both are
        // expected in every case, even when nothing is applied.
        MainRefreshRequest = PortDetailsRefreshRequest = false;
        const std::vector<SeenModal> seen =
            Answering([&] { Click(QStringLiteral("okButton")); }, c.answers);
        ASSERT_TRUE(WaitForDeletion(window_));
        EXPECT_FALSE(PortNumberOpen);
        EXPECT_TRUE(MainRefreshRequest && PortDetailsRefreshRequest);
        if (*c.questionText != '\0') {
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Confirmation"));
            EXPECT_EQ(MessageText(seen[0]), QString::fromLatin1(c.questionText));
        }
        if (std::string(c.choose) == "NONE") {
            ASSERT_EQ(seen.size(), 2U);
            EXPECT_EQ(MessageText(seen[1]),
                      QStringLiteral("  \"COM3\" has been disconnected.|| COM port is undefined."));
            EXPECT_EQ(StoredValue("COM_PORT"), "NONE");
        }
        EXPECT_EQ(CurrentSettings.COM_PORT, c.portAfter);
        EXPECT_EQ(Session.connected, c.connectedAfter);
        ClosePort(Session);
        Session.connected = false;
        // The confirmed change leaves COM5 here, and the unconnected case after it expects to find
        // NONE, so the setting is reset along with the connection.
        CurrentSettings.COM_PORT = "NONE";
        devices_.clear();
    }
}

TEST_F(PortNumTest, EnterEscAndTypingDoNothing) {
    TwoPorts(true);
    Open();
    ASSERT_TRUE(Choose(QStringLiteral("portList"), QStringLiteral("COM5")));
    List()->setFocus();
    // A plain QComboBox jumps to an entry matching typed letters; here the choice has to stay on
    // COM5.
    Type("COM9x");
    Press(Qt::Key_Backspace);
    EXPECT_EQ(List()->currentText(), QStringLiteral("COM5"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        Press(key);
        // On a focused OK button Enter could press it, and OK would then ask about the pending
        // COM5. The keys must leave the window open and COM3 connected.
        Button("okButton")->setFocus();
        Press(key);
    }
    // Gives a close that a key might have requested the chance to happen before the checks.
    ASSERT_TRUE(NextTick());
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_TRUE(PortNumberOpen);
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM3");
    EXPECT_TRUE(Session.connected);
}

TEST_F(PortNumTest, CloseBoxAndCloseRequestApplyNothing) {
    TwoPorts(true);
    Open();
    ASSERT_TRUE(Choose(QStringLiteral("portList"), QStringLiteral("COM5")));
    // COM5 is pending and a connection exists, the very case where OK would ask; closing just
    // drops the choice and COM3 stays.
    Window()->close();
    ASSERT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(PortNumberOpen);
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM3");

    Open();
    PortNumberCloseRequest = true;
    ASSERT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(PortNumberOpen);
    // The window lowers the request as it serves it; left up, it would also meet the next window
    // opened.
    EXPECT_FALSE(PortNumberCloseRequest);
    EXPECT_TRUE(Session.connected);
}

} // namespace
