/*
 * Checks a one-line YES or NO question: its caption, text, button order and size, the place it
 * opens at relative to its owner, and the answer for each way of closing it. A script armed before
 * DoModal acts from within the modal loop, since the call itself does not return until the dialog
 * is closed. What was visible is compared from a snapshot taken before the script's first action,
 * the answer from the confirmed field.
 */
#include "ui/CYesNo.h"

#include "UiTestSupport.h"

#include <QPushButton>

class CYesNoTest : public UiTest {};

TEST_F(CYesNoTest, ShowsItsTemplateCaptionTheLineAndTheDefaultOnTheLeft) {
    CYesNo dialog;
    dialog.message = QStringLiteral("Is it OK to save the updated data ?");
    QString leftText;
    QString rightText;
    // Closes the dialog through noButton, so that DoModal returns and the checks below can run.
    ModalAnswer answer({ModalAction::Button(QStringLiteral("noButton"))});
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("CYesNo"));
        auto* left = window->findChild<QPushButton*>(QStringLiteral("yesButton"));
        auto* right = window->findChild<QPushButton*>(QStringLiteral("noButton"));
        ASSERT_TRUE(left != nullptr && right != nullptr);
        EXPECT_LT(left->x(), right->x());
        leftText = left->text();
        rightText = right->text();
    });
    dialog.DoModal();
    const SeenModal& seen = answer.Seen();
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal -  Confirmation"));
    // The snapshot holds copies of the texts, so it can be read although the window is closed by
    // now.
    EXPECT_EQ(seen.Line(QStringLiteral("messageLine")).text, dialog.message);
    EXPECT_EQ(seen.defaultButton, QStringLiteral("yesButton"));
    EXPECT_EQ(leftText, QStringLiteral("YES"));
    EXPECT_EQ(rightText, QStringLiteral("NO"));
    EXPECT_EQ(seen.client, dialog.DluRect(0, 0, 161, 46).size());
}

TEST_F(CYesNoTest, OpensAtTheOwnersLeftEdge90UnitsAboveItsClientArea) {
    QWidget owner;
    owner.setObjectName(QStringLiteral("owner"));
    // setGeometry places the client area, not the frame, and mapToGlobal further down reads back
    // where that area really is.
    owner.setGeometry(200, 300, 400, 200);
    owner.show();
    CYesNo dialog(&owner);
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    const QPoint client = owner.mapToGlobal(QPoint(0, 0));
    // Only the dialog's own DluY knows how many pixels 90 units are, so the distance is converted
    // by the dialog under test.
    EXPECT_EQ(seen.frame.topLeft(), QPoint(client.x(), client.y() - dialog.DluY(90)));
}

TEST_F(CYesNoTest, AnswersFollowTheButtonTable) {
    const struct {
        const char* name;
        ModalAction action;
        bool confirmed;
    } cases[] = {
        {"YES button", ModalAction::Button(QStringLiteral("yesButton")), true},
        {"Enter on the default button", ModalAction::Key(Qt::Key_Return), true},
        {"NO button", ModalAction::Button(QStringLiteral("noButton")), false},
        {"Esc", ModalAction::Key(Qt::Key_Escape), false},
        {"close box", ModalAction::CloseBox(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CYesNo dialog;
        dialog.message = QStringLiteral("Go on?");
        dialog.confirmed = true; // every way out but YES sets the answer
        // c.action is the whole script: one action has to be enough to close the dialog.
        AnswerWhile([&] { dialog.DoModal(); }, {c.action});
        EXPECT_EQ(dialog.confirmed, c.confirmed);
        EXPECT_FALSE(dialog.isVisible());
    }
}
