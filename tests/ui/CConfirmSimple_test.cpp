/*
 * Runs a one-line confirmation dialog in its real modal loop and checks what it shows, where it
 * opens and which answer it leaves. DoModal blocks, so the scripted click or key is armed
 * beforehand and played from a timer while the dialog is open. The window's looks are recorded in
 * a SeenModal at that moment, and the checks on it run once DoModal has returned. The answer
 * itself is read from the dialog's confirmed field.
 */
#include "ui/CConfirmSimple.h"

#include "UiTestSupport.h"

#include <QPushButton>

class CConfirmSimpleTest : public UiTest {};

TEST_F(CConfirmSimpleTest, ShowsItsTemplateCaptionTheLineAndTheDefaultOnTheLeft) {
    CConfirmSimple dialog;
    dialog.message = QStringLiteral("OK to discard the updated data ?");
    QString leftText;
    QString rightText;
    // Has to be armed before DoModal, which returns only when the scripted click on cancelButton
    // has closed the dialog.
    ModalAnswer answer({ModalAction::Button(QStringLiteral("cancelButton"))});
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("CConfirmSimple"));
        auto* left = window->findChild<QPushButton*>(QStringLiteral("okButton"));
        auto* right = window->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        // ASSERT_TRUE leaves this callback only, not the test: with a button missing, both texts
        // stay empty and the label checks further down fail too.
        ASSERT_TRUE(left != nullptr && right != nullptr);
        EXPECT_LT(left->x(), right->x());
        leftText = left->text();
        rightText = right->text();
    });
    dialog.DoModal();
    const SeenModal& seen = answer.Seen();
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal - Confirmation"));
    EXPECT_EQ(seen.Line(QStringLiteral("messageLine")).text, dialog.message);
    EXPECT_EQ(seen.defaultButton, QStringLiteral("okButton"));
    EXPECT_EQ(leftText, QStringLiteral("OK"));
    EXPECT_EQ(rightText, QStringLiteral("CANCEL"));
    EXPECT_EQ(seen.client, dialog.DluRect(0, 0, 161, 46).size());
}

TEST_F(CConfirmSimpleTest, OpensAtTheOwnersLeftEdge90UnitsAboveItsClientArea) {
    QWidget owner;
    owner.setObjectName(QStringLiteral("owner"));
    owner.setGeometry(200, 300, 400, 200);
    owner.show();
    CConfirmSimple dialog(&owner);
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    // The corner of the client area, without title bar and border. For a client corner at (200,
    // 300) the dialog's frame is expected at x 200 and at y 300 less the pixels of 90 vertical
    // units.
    const QPoint client = owner.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(seen.frame.topLeft(), QPoint(client.x(), client.y() - dialog.DluY(90)));
}

TEST_F(CConfirmSimpleTest, AnswersFollowTheButtonTable) {
    const struct {
        const char* name;
        ModalAction action;
        bool confirmed;
    } cases[] = {
        {"OK button", ModalAction::Button(QStringLiteral("okButton")), true},
        {"Enter on the default button", ModalAction::Key(Qt::Key_Return), true},
        {"CANCEL button", ModalAction::Button(QStringLiteral("cancelButton")), false},
        {"Esc", ModalAction::Key(Qt::Key_Escape), false},
        {"close box", ModalAction::CloseBox(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, so no answer carries over from the row before.
        CConfirmSimple dialog;
        dialog.message = QStringLiteral("Go on?");
        dialog.confirmed = true; // every way out but OK sets the answer
        AnswerWhile([&] { dialog.DoModal(); }, {c.action});
        EXPECT_EQ(dialog.confirmed, c.confirmed);
        EXPECT_FALSE(dialog.isVisible());
    }
}
