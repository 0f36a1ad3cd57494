/*
 * Tests the free functions that show a message and wait: error and information boxes, the OK or
 * CANCEL question, the notice that closes by itself and the stock message box. These functions
 * build their window inside the call, so a test cannot reach the dialog object. It learns the
 * class name, caption, lines and position from the snapshot that a scripted answer takes while the
 * call blocks. Timing is covered too, both for the notice and for timers of other windows.
 */
#include "ui/MessageDialogs.h"

#include "MessageLineChecks.h"
#include "UiTestSupport.h"

#include "ui/framework/UiClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

class MessageDialogsTest : public UiTest {};

TEST_F(MessageDialogsTest, ShowErrorBoxAddsThreeBlanksToTheCaptionAndCentres) {
    const SeenModal seen = AnswerWhile(
        [] {
            // The second argument, the text of the one-line form, is empty; the last two texts
            // fill the upper and the lower line.
            ShowErrorBox(QStringLiteral(": Error"), QString(),
                         QStringLiteral("Port Sellection Error"),
                         QStringLiteral("No available COM ports detected."));
        },
        {ModalAction::Key(Qt::Key_Return)});
    EXPECT_EQ(seen.className, QStringLiteral("CConfirmErr"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error   "));
    ExpectTwoLineForm(seen, 20, 45, QStringLiteral("Port Sellection Error"),
                      QStringLiteral("No available COM ports detected."));
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TEST_F(MessageDialogsTest, ShowInfoBoxShowsOneTextAloneOnTheMiddleLine) {
    const SeenModal seen = AnswerWhile(
        [] {
            // With the last two texts empty, "Saved." goes to the middle line and the lines above
            // and below it stay blank.
            ShowInfoBox(QStringLiteral(": Information"), QStringLiteral("Saved."), QString(),
                        QString());
        },
        {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_EQ(seen.className, QStringLiteral("CConfirmOK"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Information"));
    EXPECT_EQ(seen.Line(QStringLiteral("middleLine")).text, QStringLiteral("Saved."));
    EXPECT_TRUE(seen.Line(QStringLiteral("upperLine")).text.isEmpty());
    EXPECT_TRUE(seen.Line(QStringLiteral("lowerLine")).text.isEmpty());
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TEST_F(MessageDialogsTest, AskOkCancelIsTrueOnlyForOk) {
    const struct {
        const char* name;
        ModalAction action;
        bool answer;
    } cases[] = {
        {"Enter", ModalAction::Key(Qt::Key_Return), true},
        {"OK", ModalAction::Button(QStringLiteral("okButton")), true},
        {"CANCEL", ModalAction::Button(QStringLiteral("cancelButton")), false},
        {"Esc", ModalAction::Key(Qt::Key_Escape), false},
        {"close box", ModalAction::CloseBox(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so a row passes only if the value really
        // came from AskOkCancel.
        bool answer = !c.answer;
        const SeenModal seen = AnswerWhile(
            [&] {
                answer = AskOkCancel(QStringLiteral(": Confirmation"), QStringLiteral("Exit?"),
                                     QString(), QString());
            },
            {c.action});
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Confirmation"));
    }
}

// The one test of the notice at real speed.
TEST_F(MessageDialogsTest, ShowTimedInfoClosesByItselfAfterTwoSeconds) {
    // The bounds at the end are real milliseconds and hold only for a divisor of 1, so the test
    // stops here with any other value.
    ASSERT_EQ(FixedWaitDivisor(), 1);
    QElapsedTimer clock;
    clock.start();
    // Esc, Enter, a click and the close box must all leave the notice open. RunActions checks
    // before each action that the window is still visible, so the short wait at the end is what
    // puts the close box to that check.
    ModalAnswer answer({ModalAction::Key(Qt::Key_Escape), ModalAction::Key(Qt::Key_Return),
                        ModalAction::Click(QStringLiteral("messageLine")), ModalAction::CloseBox(),
                        ModalAction::Wait(50)});
    ShowTimedInfo(QStringLiteral("COM3 is connected."));
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Seen().className, QStringLiteral("COneshotMsgPos"));
    EXPECT_EQ(answer.Seen().Line(QStringLiteral("messageLine")).text,
              QStringLiteral("COM3 is connected."));
    // The lower bound shows that no action cut the notice short; the upper one leaves three
    // seconds of slack for a slow machine.
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 2000 + 3000);
}

TEST_F(MessageDialogsTest, OtherWindowsTimersRunWhileAMessageWaits) {
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(10);
    // The 200 ms wait runs inside the message's modal loop. A 10 ms timer could tick about 20
    // times in it, so asking for 3 proves that the timer runs without depending on the machine's
    // speed.
    AnswerWhile([] { ShowInfoBox(QStringLiteral(": Information"), QStringLiteral("x"), {}, {}); },
                {ModalAction::Wait(200), ModalAction::Key(Qt::Key_Return)});
    EXPECT_GE(ticks, 3);
}

TEST_F(MessageDialogsTest, StockMessageHasOneOkButton) {
    ModalAnswer answer({ModalAction::Button(QStringLiteral("okButton"))});
    int buttons = 0;
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("StockMessage"));
        // buttons stays 0 if the window is not a QMessageBox, and the count check at the end fails
        // in that case as well.
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            buttons = static_cast<int>(box->buttons().size());
        }
    });
    ShowStockMessage(QStringLiteral("Cannot set the port parameters."), QStringLiteral("Vexal"),
                     StockIcon::Warning);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Seen().caption, QStringLiteral("Vexal"));
    EXPECT_EQ(buttons, 1);
}
