/*
 * Tests the dialog base class through a small window that counts what the framework calls on it:
 * initialisation, filtered keys, timer ticks and OK clicks. Modal behaviour is driven by scripted
 * answers that run inside DoModal. Key handling, timers and modeless windows are driven directly,
 * with waits that keep the event loop running. The counters are public, so a test compares them
 * once the events have been delivered.
 */
#include "ui/framework/CDialogBase.h"

#include "UiTestSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// A small window that records what the framework hands it.
class ProbeWindow : public CDialogBase {
public:
    // The window size and the control places below are dialog units; the base class turns them
    // into pixels.
    ProbeWindow() : CDialogBase(120, 60) {
        setObjectName(QStringLiteral("probe"));
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit"));
        PlaceControl(edit, 5, 5, 80, 12);
        ok = AddButton("okButton", QStringLiteral("OK"), 5, 30, 50, 14, true);
        connect(ok, &QPushButton::clicked, this, [this] {
            // Counted before OnOK ends the dialog, so okClicks shows that the button was pressed,
            // apart from the dialog's result.
            ++okClicks;
            OnOK();
        });
    }

    int inits = 0;
    // Starts as true, so the check for false also fails if OnInitDialog never runs.
    bool visibleAtInit = true;
    int presses = 0;
    int releases = 0;
    // Holds the identifier of each tick in order of arrival; ticks.count(2) is the number of ticks
    // of timer 2.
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
    bool PreTranslateKey(QKeyEvent* event) override {
        (event->type() == QEvent::KeyPress ? presses : releases) += 1;
        // Returning true ends the key's journey before a control sees it. Key codes do not depend
        // on case, so "a" and "A" are both caught; digits and key releases go on to the base
        // class.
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
    EXPECT_GT(window.BaseUnits().charWidth, 0);
    EXPECT_GT(window.BaseUnits().lineHeight, 0);
}

TEST_F(CDialogBaseTest, InitialisationRunsOnceBeforeTheWindowShows) {
    ProbeWindow window;
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    // The second run uses the same object: initialisation belongs to the window, not to each
    // DoModal, so inits has to stay at 1.
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    EXPECT_EQ(window.inits, 1);
    EXPECT_FALSE(window.visibleAtInit);
}

TEST_F(CDialogBaseTest, DoModalReturnsTheCodeOfEndDialog) {
    ProbeWindow window;
    // The timer can fire only once DoModal processes events. It then waits for the window to show,
    // so that EndDialog ends a dialog that is really running.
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
    // Three clicks make three presses and three releases. Enter is offered to the edit and then to
    // the window, so a filter that ran at both stops would count at least 4 presses.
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
    // Of the four characters a, b, 1 and 2, the filter takes the letters, and only "12" arrives in
    // the edit.
    QTest::keyClicks(window.edit, QStringLiteral("ab12"));
    EXPECT_EQ(window.edit->text(), QStringLiteral("12"));
    window.hide();
}

TEST_F(CDialogBaseTest, WithoutSwallowingEnterPressesTheDefaultAndEscCancels) {
    ProbeWindow window;
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Return)});
    EXPECT_EQ(window.okClicks, 1);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // Run again on the same window; result() then holds the outcome of this latest run, Rejected
    // in place of Accepted.
    AnswerWhile([&] { window.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(CDialogBaseTest, TimersTickByIdentifierUntilKilled) {
    ProbeWindow window;
    window.SetTimer(1, CDialogBase::kTickIntervalMs);
    window.SetTimer(2, 30);
    // Both timers must be seen ticking first, otherwise the silence of timer 2 after KillTimer
    // would prove nothing.
    EXPECT_TRUE(
        WaitUntil([&] { return window.ticks.count(1) >= 2 && window.ticks.count(2) >= 3; }, 5000));
    window.KillTimer(2);
    EXPECT_FALSE(window.TimerRunning(2));
    EXPECT_TRUE(window.TimerRunning(1));
    // Read after KillTimer, so earlier ticks are already in it. At 30 ms, a timer still running
    // would add about three ticks during the 100 ms wait.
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
        // Created with new and never deleted here, because the window deletes itself on closing;
        // the QPointer turns null when that happens.
        QPointer<ProbeWindow> window = new ProbeWindow;
        // The window keeps the address of open and lowers the flag when it ends, so the flag must
        // outlive the window.
        window->ShowModeless(&open);
        EXPECT_TRUE(open);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->IsModeless());
        c.end(window.data());
        EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }, 5000));
        EXPECT_FALSE(open);
    }
}
