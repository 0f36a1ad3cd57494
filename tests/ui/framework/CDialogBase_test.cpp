/*
 * Tests the dialog base class through two small derived windows. ProbeWindow counts and records
 * what reaches its overrides (initialisation, timer ticks, filtered keys), and ChoiceWindow is put
 * together from the control builder calls. The tests drive a window with synthetic keys and
 * clicks, run it either modally or modeless, and then read its public counters and control
 * pointers. Modal runs block, so whatever ends them has to be arranged beforehand and act from
 * inside their event loop.
 */
#include "ui/framework/CDialogBase.h"

#include "UiTestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// A small window that records what the framework hands it.
class ProbeWindow : public CDialogBase {
public:
    ProbeWindow() : CDialogBase(120, 60) {
        setObjectName(QStringLiteral("probe"));
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit"));
        PlaceControl(edit, 5, 5, 80, 12);
        // The last argument makes this the default button, so Enter ends in the lambda below.
        // Counting the click before OnOK lets a test tell a press of this button apart from
        // another way of closing.
        ok = AddButton("okButton", QStringLiteral("OK"), 5, 30, 50, 14, true);
        connect(ok, &QPushButton::clicked, this, [this] {
            ++okClicks;
            OnOK();
        });
    }

    int inits = 0;
    // Starts true so that the check for false passes only if OnInitDialog ran and found the window
    // still hidden.
    bool visibleAtInit = true;
    int presses = 0;
    int releases = 0;
    QList<int> ticks;
    int okClicks = 0;
    QLineEdit* edit;
    QPushButton* ok;
    bool swallowLetters = false;

protected:
    void OnInitDialog() override {
        ++inits;
        visibleAtInit = isVisible();
    }
    void OnTimer(int id) override { ticks << id; }
    // Counts before deciding, so a swallowed key is counted too. Returning true ends the key's
    // journey; anything else is left to the base class. Only letter presses are swallowed: with
    // swallowLetters set, the press of A stops here while its release still goes to the base.
    bool PreTranslateKey(QKeyEvent* event) override {
        (event->type() == QEvent::KeyPress ? presses : releases) += 1;
        if (swallowLetters && event->type() == QEvent::KeyPress && event->key() >= Qt::Key_A &&
            event->key() <= Qt::Key_Z) {
            return true;
        }
        return CDialogBase::PreTranslateKey(event);
    }
};

} // namespace

class CDialogBaseTest : public UiTest {};

TEST_F(CDialogBaseTest, ControlsStandAtTheirTemplatePlacesInPixels) {
    ProbeWindow window;
    EXPECT_EQ(window.size(), window.DluRect(0, 0, 120, 60).size());
    EXPECT_EQ(window.ok->geometry(), window.DluRect(5, 30, 50, 14));
    EXPECT_EQ(window.ok->geometry().x(), window.DluX(5));
    // The comparisons above use the window's own conversion on both sides, so they would not show
    // by themselves that the base units are positive.
    EXPECT_GT(window.BaseUnits().charWidth, 0);
    EXPECT_GT(window.BaseUnits().lineHeight, 0);
}

TEST_F(CDialogBaseTest, InitialisationRunsOnceBeforeTheWindowShows) {
    ProbeWindow window;
    // The same object is run twice, each run ended by Esc, so a second initialisation would raise
    // the count to 2.
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    EXPECT_EQ(window.inits, 1);
    EXPECT_FALSE(window.visibleAtInit);
}

TEST_F(CDialogBaseTest, DoModalReturnsTheCodeOfEndDialog) {
    ProbeWindow window;
    // Queued before DoModal because that call blocks; the lambda runs in its event loop. The code
    // 7 differs from QDialog's Rejected (0) and Accepted (1), so it can only match if EndDialog's
    // own value comes back.
    QTimer::singleShot(0, &window, [&] {
        WaitUntil([&] { return window.isVisible(); }, 5000);
        window.EndDialog(7);
    });
    EXPECT_EQ(window.DoModal(), 7);
}

TEST_F(CDialogBaseTest, KeyFilterSeesEachKeyOnceEvenWhenAControlPassesItOn) {
    ProbeWindow window;
    window.SwallowDialogKeys(true, true);
    window.show();
    window.edit->setFocus();
    // The line edit leaves Enter alone, so the event travels on to the window.
    QTest::keyClick(window.edit, Qt::Key_Return);
    QTest::keyClick(window.edit, Qt::Key_A);
    QTest::keyClick(&window, Qt::Key_Escape);
    // Three clicks give three presses and three releases. Enter is offered to the edit and then to
    // the window, so counting it at both stops would give 4.
    EXPECT_EQ(window.presses, 3);
    EXPECT_EQ(window.releases, 3);
    EXPECT_EQ(window.okClicks, 0);   // Enter was swallowed before the default button saw it
    EXPECT_TRUE(window.isVisible()); // and so was Esc
    EXPECT_EQ(window.edit->text(), QStringLiteral("a"));
    window.hide();
}

TEST_F(CDialogBaseTest, SwallowedCharactersNeverReachTheControl) {
    ProbeWindow window;
    window.swallowLetters = true;
    window.show();
    window.edit->setFocus();
    // The presses of a and b stop in the filter, while 1 and 2 pass through the base class to the
    // edit.
    QTest::keyClicks(window.edit, QStringLiteral("ab12"));
    EXPECT_EQ(window.edit->text(), QStringLiteral("12"));
    window.hide();
}

TEST_F(CDialogBaseTest, WithoutSwallowingEnterPressesTheDefaultAndEscCancels) {
    ProbeWindow window;
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Return)});
    EXPECT_EQ(window.okClicks, 1);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // Runs the same window again, so the Accepted left by the first run must be replaced by
    // Rejected.
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(CDialogBaseTest, TimersTickByIdentifierUntilKilled) {
    ProbeWindow window;
    window.SetTimer(1, CDialogBase::kTickIntervalMs);
    window.SetTimer(2, 30);
    EXPECT_TRUE(
        WaitUntil([&] { return window.ticks.count(1) >= 2 && window.ticks.count(2) >= 3; }, 5000));
    window.KillTimer(2);
    EXPECT_FALSE(window.TimerRunning(2));
    EXPECT_TRUE(window.TimerRunning(1));
    // Taken after KillTimer, so ticks delivered earlier don't matter. The 100 ms wait spans three
    // 30 ms periods, long enough for a timer still running to show itself.
    const int before = static_cast<int>(window.ticks.count(2));
    QTest::qWait(100);
    EXPECT_EQ(window.ticks.count(2), before);
}

TEST_F(CDialogBaseTest, ModelessWindowDeletesItselfOnCloseAndLowersItsOpenFlag) {
    const struct {
        const char* name;
        std::function<void(ProbeWindow*)> end;
    } cases[] = {
        {"close box", [](ProbeWindow* w) { w->close(); }},
        {"EndDialog", [](ProbeWindow* w) { w->EndDialog(0); }},
        {"Esc", [](ProbeWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool open = false;
        // The window frees itself, so the test never deletes it; QPointer turns null when that
        // happens.
        QPointer<ProbeWindow> window = new ProbeWindow;
        window->ShowModeless(&open);
        EXPECT_TRUE(open);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->IsModeless());
        c.end(window.data());
        // Waiting here also keeps the local open flag in scope until the window that was given its
        // address is gone.
        EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }, 5000));
        EXPECT_FALSE(open);
    }
}

namespace {

// A window made of the control builders, as an option window is.
class ChoiceWindow : public CDialogBase {
public:
    ChoiceWindow() : CDialogBase(200, 120) {
        // The trailing true starts a new exclusive group, and a radio added without it joins the
        // group before it. The order of these calls therefore decides the pairs: Navy with Black,
        // Left with Right.
        navy = AddRadio("radioNavy", QStringLiteral("Navy"), 10, 10, 60, 10, true);
        black = AddRadio("radioBlack", QStringLiteral("Black"), 10, 22, 60, 10);
        left = AddRadio("radioLeft", QStringLiteral("Left"), 100, 10, 60, 10, true);
        right = AddRadio("radioRight", QStringLiteral("Right"), 100, 22, 60, 10);
        lineNumbers =
            AddCheckBox("checkLineNumbers", QStringLiteral("Line numbers"), 10, 40, 80, 10);
        // The height of 80 units is not that of the closed box, which stays one line high.
        speeds = AddDropList("listSpeeds", 10, 55, 60, 80, {"9600", "19200", "115200"});
        port = AddDropList("listPort", 100, 55, 60, 80, {"COM1", "COM2"}, true);
        // The final 8 is the maximum text length, not a measure of size.
        command = AddEdit("editCommand", 10, 75, 120, 12, 8);
    }
    QRadioButton* navy;
    QRadioButton* black;
    QRadioButton* left;
    QRadioButton* right;
    QCheckBox* lineNumbers;
    QComboBox* speeds;
    QComboBox* port;
    QLineEdit* command;
};

} // namespace

TEST_F(CDialogBaseTest, BuiltControlsStandAtTheirPlacesAndAnswerClicksAndKeys) {
    ChoiceWindow window;
    window.show();
    SaveShot(&window, QStringLiteral("control-builders"));
    const WindowDriver user(&window);
    EXPECT_EQ(window.navy->geometry(), window.DluRect(10, 10, 60, 10));
    EXPECT_EQ(window.command->geometry(), window.DluRect(10, 75, 120, 12));
    EXPECT_EQ(window.speeds->geometry().topLeft(), window.DluRect(10, 55, 60, 80).topLeft());
    EXPECT_EQ(window.speeds->width(), window.DluX(60));
    EXPECT_LT(window.speeds->height(), window.DluY(80)) << "the closed box is one line high";

    // Two exclusive groups: a click moves the check within its group only.
    user.Click(QStringLiteral("radioNavy"));
    // Clicked between the two colour clicks, so that Right still being checked afterwards shows
    // that Black cleared Navy alone.
    user.Click(QStringLiteral("radioRight"));
    user.Click(QStringLiteral("radioBlack"));
    EXPECT_FALSE(window.navy->isChecked());
    EXPECT_TRUE(window.black->isChecked());
    EXPECT_TRUE(window.right->isChecked());
    EXPECT_NE(window.navy->group(), window.left->group());
    EXPECT_EQ(window.navy->group(), window.black->group());

    user.Click(QStringLiteral("checkLineNumbers"));
    EXPECT_TRUE(window.lineNumbers->isChecked());

    EXPECT_FALSE(window.speeds->isEditable());
    EXPECT_TRUE(user.Choose(QStringLiteral("listSpeeds"), QStringLiteral("115200")));
    EXPECT_EQ(window.speeds->currentText(), QStringLiteral("115200"));
    // This list has no edit field, so a text missing from its items cannot be chosen.
    EXPECT_FALSE(user.Choose(QStringLiteral("listSpeeds"), QStringLiteral("300")));

    // The list with an edit field takes a typed text that is not among its items.
    EXPECT_TRUE(window.port->isEditable());
    user.Enter(QStringLiteral("listPort"), QStringLiteral("COM42"));
    EXPECT_EQ(window.port->currentText(), QStringLiteral("COM42"));
    // The typed text stays in the edit field and is not added as a third item.
    EXPECT_EQ(window.port->count(), 2);

    // The edit field keeps at most its maximum length.
    user.Enter(QStringLiteral("editCommand"), QStringLiteral("ABCDEFGHIJ"));
    EXPECT_EQ(window.command->text(), QStringLiteral("ABCDEFGH"));
    window.hide();
}
