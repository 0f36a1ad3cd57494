// The detailed COM port list with devsim devices (and, for many rows, hand-added table lines) as
// ports, real settings files and the real message windows.
#include "ui/port/CPortDetails.h"

#include "PortWindowTest.h"
#include "serial/PortConnection.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs the port list window against a table of ports and reads back its rows, mark, title, SET
// button and settings. A test first adds ports and calls Rescan, which fills Session, then opens
// the window and acts on it by clicks, keys or the shared request flags. The window takes up such
// changes on its tick, so NextTick comes before the checks. Session, CurrentSettings and the flags
// are shared with the window. Tests that loop over cases therefore wait until the window is
// deleted and put ports and connection back before the next round.
class PortDetailsTest : public PortWindowTest {
protected:
    CPortDetails* Open() {
        auto* window = new CPortDetails;
        window_ = window;
        window->ShowModeless(&PortDetailsOpen);
        Drive(window);
        // One tick lets the window fill its rows before a test reads them. It is EXPECT because a
        // gtest ASSERT returns without a value, which a function returning a pointer cannot do.
        EXPECT_TRUE(NextTick());
        return window;
    }
    static QString RadioName(int row) { return QStringLiteral("rowRadio%1").arg(row); }
    // Rows count from 1 to CPortDetails::kRows; the helpers below use the result without a null
    // check, so keep row in that range.
    QRadioButton* Radio(int row) const { return Find<QRadioButton>(RadioName(row)); }
    QString RowText(int row) const { return Label(QStringLiteral("rowText%1").arg(row))->text(); }
    int VisibleRows() const {
        int rows = 0;
        for (int k = 1; k <= CPortDetails::kRows; ++k) {
            // Counts the radio buttons, not the texts, because the text labels of unused rows stay
            // visible. isVisible also needs the window itself to be shown.
            rows += Radio(k)->isVisible() ? 1 : 0;
        }
        return rows;
    }
    // Rows marked, 1 based.
    std::vector<int> Marked() const {
        // Returns a list rather than one number, so that no mark (empty) and two marks at once
        // both show up in a comparison.
        std::vector<int> rows;
        for (int k = 1; k <= CPortDetails::kRows; ++k) {
            if (Radio(k)->isChecked()) {
                rows.push_back(k);
            }
        }
        return rows;
    }
    bool SetEnabled() const { return Button("setButton")->isEnabled(); }
    QString Hint() const { return Label(QStringLiteral("hintText"))->text(); }
    // Ports COM3, COM5 and COM7; with connect, COM3 connected.
    void ThreePorts(bool connect) {
        // The tests rely on the resulting order: row 1 is COM3, row 2 is COM5 and row 3 is COM7. A
        // failed ASSERT in here leaves only this helper, not the calling test.
        for (int n : {3, 5, 7}) {
            ASSERT_TRUE(AddPort(n));
        }
        Rescan();
        if (connect) {
            // The file gets COM3 as well, so that stored and current settings agree before a test
            // compares them.
            ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "COM_PORT=", "COM3"));
            ASSERT_TRUE(ConnectConfigured("COM3"));
        }
    }
    void ClickRowAndTick(int row) {
        // The click alone is not enough: mark and SET are judged only after the window has had its
        // tick.
        Click(RadioName(row));
        ASSERT_TRUE(NextTick());
    }
};

TEST_F(PortDetailsTest, RowsHintAndHeightFollowThePortCount) {
    // 30 ports by hand-added table lines: a character device that every machine has.
    std::string many;
    for (int n = 1; n <= 30; ++n) {
        // Numbers run from COM61 to COM90, one table line for each port.
        many += "COM" + std::to_string(n + 60) + "=/dev/null\n";
    }
    struct Case {
        int ports;
        const char* hint;
    };
    for (const Case c : {Case{0, "No available COM ports detected."},
                         Case{1, "Select a port from the list below."},
                         Case{3, "Select a port from the list below."},
                         Case{30, "Select a port from the list below."}}) {
        SCOPED_TRACE(c.ports);
        devices_.clear();
        // Replaces the whole table, so lines of the previous case are gone. This has to come
        // before AddPort, whose ports must survive it.
        WriteBytes(table_, c.ports == 30 ? many : std::string());
        // Real devices serve only the small cases: 3 ports give COM2, COM4 and COM6. With 30 the
        // loop does not run, as the table is already written.
        for (int n = 1; n <= c.ports && c.ports < 30; ++n) {
            ASSERT_TRUE(AddPort(n * 2));
        }
        Rescan();
        ASSERT_EQ(Session.portCount, c.ports);
        Open();
        SaveShot(Window(), QStringLiteral("PortDetails-%1Ports").arg(c.ports));
        EXPECT_EQ(Hint(), QString::fromLatin1(c.hint));
        EXPECT_EQ(VisibleRows(), c.ports);
        const int outer = Window()->frameGeometry().height();
        if (c.ports == 0) {
            EXPECT_EQ(outer, 90);
        } else {
            const QRect last = Radio(c.ports)->geometry();
            // The height is derived from the lower edge of the last used row plus a fixed 53
            // pixels, so one formula covers 1, 3 and 30 ports.
            EXPECT_EQ(outer, last.y() + last.height() + 53);
            EXPECT_EQ(RowText(1), QString::fromStdString(PortDescriptions[0]));
            // Rows count from 1 and portNames from 0: with 3 ports, row 3 must end with
            // portNames[2], "(COM6)".
            EXPECT_TRUE(RowText(c.ports).endsWith(QStringLiteral("(%1)").arg(
                QString::fromStdString(Session.portNames[c.ports - 1]))));
        }
        // The text lines stay; rows past the count show nothing.
        if (c.ports < 30) {
            // Looks at the first unused row, for example row 1 with no ports and row 4 with three.
            // The full case is left out, so row 31 is never asked for.
            EXPECT_TRUE(Label(QStringLiteral("rowText%1").arg(c.ports + 1))->isVisibleTo(Window()));
            EXPECT_TRUE(RowText(c.ports + 1).isEmpty());
        }
        // Closes by the shared flag and waits, since the next case opens a new window under the
        // same window_ and PortDetailsOpen.
        PortDetailsCloseRequest = true;
        ASSERT_TRUE(WaitForDeletion(window_));
    }
}

TEST_F(PortDetailsTest, RowsFollowPortsThatComeAndGoWhileOpen) {
    ThreePorts(true);
    Open();
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - Detailed COM Port List  (COM3)  "));
    EXPECT_EQ(Marked(), std::vector<int>{1});
    EXPECT_FALSE(SetEnabled()) << "the connected port";
    EXPECT_TRUE(RowText(2).contains(QString::fromStdString(DevicePath(5))));

    // COM4 sorts between COM3 and COM5, so it takes row 2 and pushes the others down, while the
    // mark has to stay with COM3 in row 1.
    ASSERT_TRUE(AddPort(4));
    Rescan();
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(VisibleRows(), 4);
    EXPECT_TRUE(RowText(2).endsWith(QStringLiteral("(COM4)")));
    EXPECT_EQ(Marked(), std::vector<int>{1});

    RemovePort(3);
    RemovePort(5);
    Rescan();
    Session.connected = false; // as the port watch reports the vanished port
    ASSERT_TRUE(NextTick());
    // COM4 and COM7 are left and move up to rows 1 and 2; row 3 must lose its old text.
    EXPECT_EQ(VisibleRows(), 2);
    EXPECT_TRUE(RowText(1).endsWith(QStringLiteral("(COM4)")));
    EXPECT_TRUE(RowText(2).endsWith(QStringLiteral("(COM7)")));
    EXPECT_TRUE(RowText(3).isEmpty());
    EXPECT_TRUE(Marked().empty()) << "COM3 is gone";
    // COM_PORT still names COM3 although it is no longer listed, so the title keeps the name and
    // adds NC for the lost connection.
    EXPECT_EQ(Window()->windowTitle(),
              QStringLiteral("Vexal - Detailed COM Port List  (COM3-NC)  "));
}

TEST_F(PortDetailsTest, RowClicksMarkTheRowAndSetFollowsTheRule) {
    ThreePorts(true);
    Open();
    ClickRowAndTick(2);
    EXPECT_EQ(Marked(), std::vector<int>{2});
    EXPECT_TRUE(SetEnabled()) << "another present port";
    EXPECT_TRUE(PortNumberRefreshRequest);
    ClickRowAndTick(1);
    EXPECT_EQ(Marked(), std::vector<int>{1});
    EXPECT_FALSE(SetEnabled()) << "the connected port";
    // A second click on the marked row keeps it marked.
    ClickRowAndTick(1);
    EXPECT_EQ(Marked(), std::vector<int>{1});

    // Not connected, the configured port itself may be connected again.
    ClosePort(Session);
    Session.connected = false;
    ClickRowAndTick(1);
    EXPECT_TRUE(SetEnabled());
}

TEST_F(PortDetailsTest, ArrowKeysMoveTheMarkFromRowToRow) {
    ThreePorts(true);
    Open();
    // Key presses reach the focused control of the active window, so activation and focus come
    // before the first arrow key.
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    Radio(1)->setFocus();
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    ASSERT_TRUE(NextTick());
    // Two presses lead from row 1 over row 2 to row 3 (COM7), which is not the connected port, so
    // SET is enabled.
    EXPECT_EQ(Marked(), std::vector<int>{3});
    EXPECT_TRUE(SetEnabled());
    Press(Qt::Key_Up);
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Marked(), std::vector<int>{2});
}

TEST_F(PortDetailsTest, ALoadedConfigurationTakesTheSelectionFromComPort) {
    ThreePorts(false);
    CurrentSettings.COM_PORT = "COM5";
    Open();
    EXPECT_EQ(Marked(), std::vector<int>{2});
    // A click while a loaded configuration is pending is ignored.
    PortDetailsConfigLoaded = true;
    // The tick uses up the flag and puts the mark back on COM5 in row 2. That is why the same
    // click works the second time.
    ClickRowAndTick(3);
    EXPECT_FALSE(PortDetailsConfigLoaded);
    EXPECT_EQ(Marked(), std::vector<int>{2});

    ClickRowAndTick(3);
    EXPECT_EQ(Marked(), std::vector<int>{3});
    CurrentSettings.COM_PORT = "COM7";
    PortDetailsConfigLoaded = true;
    PortDetailsRefreshRequest = true;
    ASSERT_TRUE(NextTick());
    // Row 3 was already marked by the click, so the title is what shows that COM7 was taken over.
    // SET stays disabled after a load even with no connection, unlike after a click on the
    // configured port.
    EXPECT_EQ(Marked(), std::vector<int>{3});
    EXPECT_FALSE(SetEnabled());
    EXPECT_EQ(Window()->windowTitle(),
              QStringLiteral("Vexal - Detailed COM Port List  (COM7-NC)  "));
}

TEST_F(PortDetailsTest, SetConnectsAtRealSpeed) {
    ThreePorts(true);
    Open();
    ClickRowAndTick(3);
    // Cleared after the row click, which sets a refresh flag of its own, so that these three can
    // only come from SET.
    MainRefreshRequest = PortNumberRefreshRequest = TerminalRefreshRequest = false;
    QElapsedTimer clock;
    clock.start();
    // The click does not return until the message window is closed, so the answer has to be armed
    // before it.
    const std::vector<SeenModal> seen =
        Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
    EXPECT_GE(clock.elapsed(), 500);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(MessageText(seen[0]), QStringLiteral("|Successfully connected to  \"COM7\"|"));
    EXPECT_TRUE(Session.connected);
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM7");
    EXPECT_EQ(StoredValue("COM_PORT"), "COM7");
    EXPECT_TRUE(MainRefreshRequest && PortNumberRefreshRequest && TerminalRefreshRequest &&
                CommandFormatRefreshRequest);
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Vexal - Detailed COM Port List  (COM7)  "));
    EXPECT_EQ(Marked(), std::vector<int>{3});
    EXPECT_FALSE(SetEnabled());
    // SET on the connected port does nothing (no message window comes).
    ModalAnswer none({ModalAction::Button(QStringLiteral("okButton"))}, 300);
    // Qt's click() does nothing on a disabled button, so the armed answer must stay unused.
    Button("setButton")->click();
    EXPECT_FALSE(none.Answered());
}

TEST_F(PortDetailsTest, FailedConnectionReopensThePreviousPort) {
    Fast();
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "from connected COM3" : "from not connected");
        ThreePorts(connected);
        const std::string previous = connected ? "COM3" : "NONE";
        // Read before SET is clicked, to prove that the failed attempt leaves the file as it was.
        const std::string stored = StoredValue("COM_PORT");
        // No Rescan follows, so COM7 keeps row 3 and can still be chosen, and the connection then
        // fails.
        RemovePort(7); // listed, device gone
        Open();
        ClickRowAndTick(3);
        const std::vector<SeenModal> seen =
            Answering([&] { Click(QStringLiteral("setButton")); }, {Answer("okButton")});
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Error   "));
        EXPECT_EQ(MessageText(seen[0]),
                  QStringLiteral("Failed to connect to \"COM7\".||Check \"Detailed COM Port "
                                 "List\"."));
        EXPECT_EQ(CurrentSettings.COM_PORT, previous);
        EXPECT_EQ(Session.connected, connected);
        EXPECT_EQ(StoredValue("COM_PORT"), stored);
        ASSERT_TRUE(NextTick());
        // The mark leaves the failed COM7 and returns to the port in use: row 1 for COM3, or no
        // row for NONE.
        EXPECT_EQ(Marked(), connected ? std::vector<int>{1} : std::vector<int>{});
        window_->close();
        ASSERT_TRUE(WaitForDeletion(window_));
        ClosePort(Session);
        Session.connected = false;
        // The next round expects to start from NONE with no devices and no connection, as the
        // first one did.
        CurrentSettings.COM_PORT = "NONE";
        devices_.clear();
    }
}

TEST_F(PortDetailsTest, OkAsksBeforeApplyingAChangedSelection) {
    Fast();
    struct Case {
        const char* what;
        int row;
        std::vector<std::vector<ModalAction>> answers;
        const char* portAfter;
    };
    // The answers are listed in the order the windows come: YES brings the question and then the
    // connection notice, NO only the question, and an unchanged selection none.
    const Case cases[] = {
        {"changed, YES", 2, {Answer("yesButton"), Answer("okButton")}, "COM5"},
        {"changed, NO", 2, {Answer("noButton")}, "COM3"},
        {"unchanged", 1, {}, "COM3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreePorts(true);
        Open();
        ClickRowAndTick(c.row);
        const std::vector<SeenModal> seen =
            Answering([&] { Click(QStringLiteral("okButton")); }, c.answers);
        // The list closes in all three cases; NO refuses the change, not the closing.
        ASSERT_TRUE(WaitForDeletion(window_));
        EXPECT_FALSE(PortDetailsOpen);
        EXPECT_TRUE(PortNumberRefreshRequest && MainRefreshRequest);
        if (!c.answers.empty()) {
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen[0].className, QStringLiteral("CConfirmYesNo"));
            EXPECT_EQ(seen[0].caption, QStringLiteral("Vexal : Confirmation"));
            EXPECT_EQ(MessageText(seen[0]),
                      QStringLiteral("|Do you want to apply this configuration?|"));
        }
        EXPECT_EQ(CurrentSettings.COM_PORT, c.portAfter);
        // Holds in each case: either COM5 is newly connected or COM3 was left alone.
        EXPECT_TRUE(Session.connected);
        ClosePort(Session);
        Session.connected = false;
        devices_.clear();
    }
}

TEST_F(PortDetailsTest, ACloseRequestDuringTheOkQuestionWaitsForTheHandler) {
    // More ports appear than the list can show while its question is open: the main window
    // closes the list. After YES the connection's notice is read for a while (ticks run in its
    // loop), then OK's handler goes on with the window (its mark). The list stays until the
    // handler has returned, then goes.
    Fast();
    for (const char* button : {"yesButton", "noButton"}) {
        SCOPED_TRACE(button);
        ThreePorts(true);
        Open();
        ClickRowAndTick(2);
        // A QPointer turns null when its widget is deleted, so the callbacks can test for the
        // window without touching freed memory.
        const QPointer<QWidget> window = window_;
        bool aliveWhileAsked = false;
        bool aliveDuringNotice = false;
        {
            // The answer armed last takes the first window: the question, then the notice.
            ModalAnswer info({ModalAction::Button(QStringLiteral("okButton"))}, 3000);
            // Runs while the notice is open, which happens only after YES; after NO
            // aliveDuringNotice stays false and is not checked.
            info.SetOnSeen([&](QWidget*) {
                NextTick();
                NextTick();
                aliveDuringNotice = !window.isNull();
            });
            ModalAnswer question({ModalAction::Button(QString::fromLatin1(button))});
            question.SetOnSeen([&](QWidget*) {
                std::string many;
                // One line more than the list can hold, on top of the three ports already there,
                // surely exceeds the limit.
                for (int n = 1; n <= kDetailedListMaxPorts + 1; ++n) {
                    many += "COM" + std::to_string(n + 60) + "=/dev/null\n";
                }
                // Appends, so that COM5 stays in the table for the connection after YES. The
                // temporary stream closes at the end of the statement, so Rescan reads the
                // complete lines.
                std::ofstream(table_, std::ios::app) << many;
                Rescan();
                // A failure leaves only this callback; aliveWhileAsked then stays false and fails
                // the test further down.
                ASSERT_TRUE(TooManyPorts);
                PortDetailsCloseRequest = true;
                // These ticks give the window the chance to act on the close request while OK's
                // handler is still waiting for the answer.
                NextTick();
                NextTick();
                aliveWhileAsked = !window.isNull() && window->isVisible();
            });
            Click(QStringLiteral("okButton"));
            EXPECT_TRUE(question.Answered());
        }
        EXPECT_TRUE(aliveWhileAsked);
        if (std::string(button) == "yesButton") {
            EXPECT_TRUE(aliveDuringNotice);
        }
        ASSERT_TRUE(WaitForDeletion(window));
        EXPECT_FALSE(PortDetailsOpen);
        EXPECT_EQ(CurrentSettings.COM_PORT, std::string(button) == "yesButton" ? "COM5" : "COM3");
        ReleasePort(Session);
        devices_.clear();
        // Removes the appended lines, or the second round would begin with too many ports.
        WriteBytes(table_, "");
    }
}

TEST_F(PortDetailsTest, EnterAndEscDoNothingAndCloseAppliesNothing) {
    ThreePorts(true);
    Open();
    EXPECT_FALSE(Button("setButton")->isDefault());
    EXPECT_FALSE(Button("okButton")->isDefault());
    // COM5 is marked but not applied, so a key that triggered SET or OK would have something to
    // change.
    ClickRowAndTick(2);
    // Each key is tried with three focus places: where the click left it, on OK and on SET, since
    // a focused button might react by itself.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        Press(key);
        Button("okButton")->setFocus();
        Press(key);
        Button("setButton")->setFocus();
        Press(key);
    }
    ASSERT_TRUE(NextTick());
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM3");

    PortNumberRefreshRequest = false;
    Window()->close();
    ASSERT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(PortDetailsOpen);
    EXPECT_TRUE(PortNumberRefreshRequest);
    EXPECT_EQ(CurrentSettings.COM_PORT, "COM3");

    Open();
    // Cleared after opening, so that the flag seen at the end was set while the window closed.
    PortNumberRefreshRequest = false;
    PortDetailsCloseRequest = true;
    ASSERT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(PortDetailsOpen);
    // The window must use up the request, or a list opened later would find it still set.
    EXPECT_FALSE(PortDetailsCloseRequest);
    EXPECT_TRUE(PortNumberRefreshRequest);
}

} // namespace
