/*
 * Checks a confirmation dialog that has two forms: one line taken from first, or two lines taken
 * from second and third. Each test fills the public fields, arms a scripted answer and then calls
 * DoModal, which blocks until the script closes the window. Looks are checked on the snapshot
 * taken while the window was open, the outcome on the confirmed field afterwards. Here CANCEL
 * stands on the left and the default button OK on the right.
 */
#include "ui/CConfirmYesCancel.h"

#include "MessageLineChecks.h"
#include "UiTestSupport.h"

#include <QPushButton>

class CConfirmYesCancelTest : public UiTest {};

TEST_F(CConfirmYesCancelTest, OneLineFormWithCaptionAndButtons) {
    CConfirmYesCancel dialog;
    dialog.title = QStringLiteral(": Confirmation");
    dialog.first = QStringLiteral("Do you want to apply this configuration?");
    // Only this test sets place, and only this test checks where the window opens.
    dialog.place = true;
    QString leftText;
    QString rightText;
    ModalAnswer answer({ModalAction::Button(QStringLiteral("okButton"))});
    // Runs while the dialog is open and before the click on okButton, the one moment when the
    // buttons can be looked up by name in the live window.
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("CConfirmYesCancel_one_line"));
        auto* left = window->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        auto* right = window->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_TRUE(left != nullptr && right != nullptr);
        EXPECT_LT(left->x(), right->x());
        leftText = left->text();
        rightText = right->text();
    });
    dialog.DoModal();
    const SeenModal& seen = answer.Seen();
    // The title field holds only the part after the program name: ": Confirmation" is shown as
    // "Vexal : Confirmation".
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Confirmation"));
    ExpectOneLineForm(seen, dialog.DluRect(7, 14, 179, 8), dialog.first);
    EXPECT_EQ(leftText, QStringLiteral("CANCEL"));
    EXPECT_EQ(rightText, QStringLiteral("OK"));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("okButton"));
    EXPECT_EQ(seen.client, dialog.DluRect(0, 0, 193, 63).size());
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TEST_F(CConfirmYesCancelTest, TwoLineFormPutsTheLinesAt15And35AndReplacesTheTemplateTexts) {
    CConfirmYesCancel dialog;
    dialog.title = QStringLiteral(": Warning");
    // first stays unset here; the two-line form takes its texts from second and third.
    dialog.second = QStringLiteral("The port is in use.");
    dialog.third = QStringLiteral("Close it anyway?");
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)},
                    QStringLiteral("CConfirmYesCancel_two_lines"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Warning"));
    ExpectTwoLineForm(seen, 15, 35, dialog.second, dialog.third);
}

TEST_F(CConfirmYesCancelTest, AnswersFollowTheButtonTable) {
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
        CConfirmYesCancel dialog;
        dialog.first = QStringLiteral("Go on?");
        AnswerWhile([&] { dialog.DoModal(); }, {c.action});
        // The dialog object outlives its window, so the answer can still be read from it after
        // DoModal has returned.
        EXPECT_EQ(dialog.confirmed, c.confirmed);
        EXPECT_FALSE(dialog.isVisible());
    }
}
