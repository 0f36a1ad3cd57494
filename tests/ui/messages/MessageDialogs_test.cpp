/*
 * Runs each message box as a modal call that blocks until it ends, so the input that answers it is
 * armed before the call and the results are checked after it returns. AnswerWhile wraps a single
 * call and hands back what was seen, while ModalAnswer is armed separately by tests that also
 * inspect the open window through SetOnSeen. The last test mostly uses MessageBoxAnswer, which
 * answers a call without a window appearing. Geometry, font widths and button counts are read
 * inside the callback, while the window is still up.
 */
#include "ui/messages/MessageDialogs.h"

#include "MessageLineChecks.h"
#include "UiTestSupport.h"

#include "ui/framework/UiClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

class MessageDialogsTest : public UiTest {};

TEST_F(MessageDialogsTest, ShowErrorBoxAddsThreeBlanksToTheCaptionAndCentres) {
    const SeenModal seen = AnswerWhile(
        [] {
            ShowErrorBox(QStringLiteral(": Error"), QString(),
                         QStringLiteral("Port Sellection Error"),
                         QStringLiteral("No available COM ports detected."));
        },
        {ModalAction::Key(Qt::Key_Return)});
    EXPECT_EQ(seen.className, QStringLiteral("CConfirmErr"));
    // The caller passes ": Error"; the box puts "Vexal " before it and three blanks after it. The
    // information box in the next test gets the same prefix but no blanks.
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error   "));
    // With the first text empty, the second goes to the upper line at y = 20 and the third to the
    // lower line at y = 45, and the middle line stays empty.
    ExpectTwoLineForm(seen, 20, 45, QStringLiteral("Port Sellection Error"),
                      QStringLiteral("No available COM ports detected."));
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TEST_F(MessageDialogsTest, ShowInfoBoxShowsOneTextAloneOnTheMiddleLine) {
    const SeenModal seen = AnswerWhile(
        [] {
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
    // Each row is one way to end the question. Enter counts as OK, while Esc and the close box
    // count as CANCEL, so leaving the box without choosing cannot confirm anything.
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
        // Starts as the opposite of the expected answer, so the check fails if the call never
        // assigns its result.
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

// A text wider than its template line (the system's dialog font is wider than the one the
// templates were measured for) shows whole: the line and, where needed, the window widen, and the
// lines and buttons stay centred.
TEST_F(MessageDialogsTest, ATextWiderThanItsLineWidensTheWindowAndShowsWhole) {
    const QString restore =
        QStringLiteral("Are you sure you want to restore the default settings?");
    const QString tooMany = QStringLiteral("Too many COM ports to display in the detailed list. ");
    const QString select = QStringLiteral("Select a COM port from the \"COM Port Number\" dialog.");
    const QString wide = QStringLiteral("A configuration file name that is much longer than "
                                        "any line of the message windows.vxl");
    // One row for each kind of box, with the long text on the middle line for the question and on
    // the upper and lower lines for the other two. The texts member lists what should be visible,
    // in the order the labels are found.
    const struct {
        const char* name;
        std::function<void()> show;
        QStringList texts;
    } cases[] = {
        {"question, one line",
         [&] { AskOkCancel(QStringLiteral(": Confirmation"), restore, {}, {}); },
         {restore}},
        {"information, two lines",
         [&] { ShowInfoBox(QStringLiteral(": Information"), {}, tooMany, select); },
         {tooMany, select}},
        {"error, two lines",
         [&] { ShowErrorBox(QStringLiteral(": Error"), {}, wide, select); },
         {wide, select}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Esc ends all three kinds of box, so one action serves every row. It has to be armed
        // before c.show(), which does not return until the box is answered.
        ModalAnswer answer({ModalAction::Key(Qt::Key_Escape)});
        QStringList clipped;
        QStringList shown;
        int widest = 0;
        int clientWidth = 0;
        std::vector<std::pair<int, int>> margins; // left and right, of lines and buttons
        // Measures the window while it is open and copies the figures into locals, which the
        // checks after c.show() then read.
        answer.SetOnSeen([&](QWidget* window) {
            SaveShot(window, QStringLiteral("WideMessage"));
            clipped = ClippedLines(window);
            clientWidth = window->width();
            for (const QLabel* line : window->findChildren<QLabel*>()) {
                if (!line->text().isEmpty()) {
                    shown << line->text();
                    widest = std::max(widest, line->fontMetrics().horizontalAdvance(line->text()));
                    // QRect::right() is x + width - 1, hence the extra 1. A line at x = 10 with
                    // width 80 in a client area of 100 has right() = 89, which leaves 100 - 89 - 1
                    // = 10, equal to its left margin.
                    margins.emplace_back(line->x(), clientWidth - line->geometry().right() - 1);
                }
            }
            // A box without a warning picture skips this part. Where there is one, a widened line
            // must start to the right of it, not merely be centred in the window.
            if (const auto* picture =
                    window->findChild<QLabel*>(QStringLiteral("warningPicture"))) {
                for (const QLabel* line : window->findChildren<QLabel*>()) {
                    if (!line->text().isEmpty()) {
                        EXPECT_GT(line->x(), picture->geometry().right()) << "over the picture";
                    }
                }
            }
            const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
            // Two buttons are centred as a pair, so the left edge of the first and the right edge
            // of the second form one margin entry. This relies on findChildren returning the left
            // button first.
            if (buttons.size() == 2) {
                margins.emplace_back(buttons[0]->x(),
                                     clientWidth - buttons[1]->geometry().right() - 1);
            }
        });
        c.show();
        ASSERT_TRUE(answer.Answered());
        // Empty labels were left out above, so this compares the filled lines and their order with
        // the row's texts.
        EXPECT_EQ(shown, c.texts);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
        EXPECT_GT(clientWidth, widest);
        for (const auto& [left, right] : margins) {
            // A negative left margin would mean that the line starts outside the window. The
            // tolerance of 1 covers an odd remainder: 7 spare pixels split into 3 and 4.
            EXPECT_GE(left, 0);
            EXPECT_NEAR(left, right, 1) << "not centred";
        }
    }
}

// The one test of the notice at real speed.
TEST_F(MessageDialogsTest, ShowTimedInfoClosesByItselfAfterTwoSeconds) {
    // The bounds below are real milliseconds, so the test stops here if fixed waits are being
    // divided by anything other than 1.
    ASSERT_EQ(FixedWaitDivisor(), 1);
    QElapsedTimer clock;
    clock.start();
    // Sends every kind of input that ends the other boxes, then waits 50 ms. None of it may end
    // the notice, which the lower bound on the elapsed time confirms.
    ModalAnswer answer({ModalAction::Key(Qt::Key_Escape), ModalAction::Key(Qt::Key_Return),
                        ModalAction::Click(QStringLiteral("messageLine")), ModalAction::CloseBox(),
                        ModalAction::Wait(50)});
    ShowTimedInfo(QStringLiteral("COM3 is connected."));
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Seen().className, QStringLiteral("COneshotMsgPos"));
    EXPECT_EQ(answer.Seen().Line(QStringLiteral("messageLine")).text,
              QStringLiteral("COM3 is connected."));
    EXPECT_GE(elapsed, 2000);
    // The extra 3000 ms is slack for a slow machine; the lower bound has none, because closing
    // early is an error.
    EXPECT_LT(elapsed, 2000 + 3000);
}

TEST_F(MessageDialogsTest, OtherWindowsTimersRunWhileAMessageWaits) {
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    // At 10 ms a tick, the 200 ms wait leaves room for about 20 ticks. Asking for just 3 keeps the
    // test steady under load, yet it still fails if the modal box stops other timers.
    other.start(10);
    AnswerWhile([] { ShowInfoBox(QStringLiteral(": Information"), QStringLiteral("x"), {}, {}); },
                {ModalAction::Wait(200), ModalAction::Key(Qt::Key_Return)});
    EXPECT_GE(ticks, 3);
}

TEST_F(MessageDialogsTest, StockMessageHasOneOkButton) {
    ModalAnswer answer({ModalAction::Button(QStringLiteral("okButton"))});
    int buttons = 0;
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("StockMessage"));
        // If the window is not a QMessageBox the cast gives null, buttons stays 0 and the final
        // count check fails.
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

TEST_F(MessageDialogsTest, ArmedAnswersTakeTheNextBoxesInOrderWithoutShowingThem) {
    // A box that did appear would be answered here.
    ModalAnswer shown({ModalAction::Button(QStringLiteral("okButton"))});
    // Both results start opposite to what is expected, so an answer that does not reach its call
    // shows up.
    bool cancelled = true;
    bool confirmed = false;
    {
        // Answers are taken in the order they are built: the first AskOkCancel gets cancel and the
        // second gets ok, followed by the error box, the stock message and the notice. Reordering
        // either the declarations or the calls breaks the pairing.
        MessageBoxAnswer cancel(QStringLiteral("cancelButton"));
        MessageBoxAnswer ok(QStringLiteral("okButton"));
        // No button is named for the last three, as their calls return no choice.
        MessageBoxAnswer error;
        MessageBoxAnswer stock;
        MessageBoxAnswer notice;
        cancelled = AskOkCancel(QStringLiteral(": Confirmation"), QStringLiteral("Exit?"), {}, {});
        confirmed = AskOkCancel(QStringLiteral(": Confirmation"), QStringLiteral("Exit?"), {}, {});
        ShowErrorBox(QStringLiteral(": Error"), QString(), QStringLiteral("Port Sellection Error"),
                     QStringLiteral("No available COM ports detected."));
        ShowStockMessage(QStringLiteral("Cannot set the port parameters."), QStringLiteral("Vexal"),
                         StockIcon::Warning);
        ShowTimedInfo(QStringLiteral("COM3 is connected."));

        EXPECT_FALSE(cancelled);
        EXPECT_TRUE(confirmed);
        for (const MessageBoxAnswer* answer : {&cancel, &ok, &error, &stock, &notice}) {
            EXPECT_TRUE(answer->Answered());
        }
        EXPECT_EQ(cancel.Seen().caption, QStringLiteral("Vexal : Confirmation"));
        EXPECT_EQ(cancel.Seen().text, QStringLiteral("Exit?"));
        EXPECT_EQ(cancel.Seen().buttons,
                  (QStringList{QStringLiteral("cancelButton"), QStringLiteral("okButton")}));
        EXPECT_EQ(error.Seen().caption, QStringLiteral("Vexal : Error   "));
        // The filled texts are joined by a line break, and the empty first text adds no blank
        // line.
        EXPECT_EQ(error.Seen().text,
                  QStringLiteral("Port Sellection Error\nNo available COM ports detected."));
        EXPECT_EQ(stock.Seen().caption, QStringLiteral("Vexal"));
        EXPECT_EQ(stock.Seen().text, QStringLiteral("Cannot set the port parameters."));
        EXPECT_EQ(notice.Seen().text, QStringLiteral("COM3 is connected."));
        EXPECT_TRUE(notice.Seen().buttons.isEmpty()) << "it ends by itself";
    }
    // This answer stayed armed through all five calls, so it would have been used up by any real
    // box. It is still available for the call below.
    EXPECT_FALSE(shown.Answered()) << "no box appeared";

    // With no answer armed, a box appears again.
    ShowInfoBox(QStringLiteral(": Information"), QStringLiteral("Saved."), {}, {});
    EXPECT_TRUE(shown.Answered());
}
