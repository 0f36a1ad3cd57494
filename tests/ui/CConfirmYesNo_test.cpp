/*
 * Checks the YES and NO variant of the confirmation dialog, in its one-line form (first) and its
 * two-line form (second and third). The fields are set before DoModal, a scripted answer armed
 * beforehand closes the window from inside the modal loop, and the results are compared
 * afterwards. NO stands on the left, and YES on the right is the default, so Enter counts as YES
 * while Esc and the close box count as NO.
 */
#include "ui/CConfirmYesNo.h"

#include "MessageLineChecks.h"
#include "UiTestSupport.h"

#include <QPushButton>

class CConfirmYesNoTest : public UiTest {};

TEST_F(CConfirmYesNoTest, OneLineFormWithCaptionAndButtons) {
    CConfirmYesNo dialog;
    dialog.title = QStringLiteral(": Confirmation");
    dialog.first = QStringLiteral("Do you want to apply this configuration?");
    dialog.place = true;
    QString leftText;
    QString rightText;
    // The script clicks yesButton only to end DoModal; this test checks looks, and the answers
    // have a table test of their own.
    ModalAnswer answer({ModalAction::Button(QStringLiteral("yesButton"))});
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("CConfirmYesNo_one_line"));
        auto* left = window->findChild<QPushButton*>(QStringLiteral("noButton"));
        auto* right = window->findChild<QPushButton*>(QStringLiteral("yesButton"));
        // On a missing button this returns from the lambda alone; the script still runs and closes
        // the dialog, so the test cannot hang here.
        ASSERT_TRUE(left != nullptr && right != nullptr);
        EXPECT_LT(left->x(), right->x());
        leftText = left->text();
        rightText = right->text();
    });
    dialog.DoModal();
    const SeenModal& seen = answer.Seen();
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Confirmation"));
    ExpectOneLineForm(seen, dialog.DluRect(7, 14, 179, 8), dialog.first);
    EXPECT_EQ(leftText, QStringLiteral("NO"));
    EXPECT_EQ(rightText, QStringLiteral("YES"));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("yesButton"));
    EXPECT_EQ(seen.client, dialog.DluRect(0, 0, 193, 63).size());
    // The expected corner is worked out from the size in the snapshot, so it follows the dialog's
    // real pixel size.
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TEST_F(CConfirmYesNoTest, TwoLineFormPutsTheLinesAt15And35AndReplacesTheTemplateTexts) {
    CConfirmYesNo dialog;
    dialog.title = QStringLiteral(": Warning");
    dialog.second = QStringLiteral("The port is in use.");
    dialog.third = QStringLiteral("Close it anyway?");
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)},
                    QStringLiteral("CConfirmYesNo_two_lines"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Warning"));
    // 15 and 35 are the line places this dialog is held to.
    ExpectTwoLineForm(seen, 15, 35, dialog.second, dialog.third);
}

TEST_F(CConfirmYesNoTest, AnswersFollowTheButtonTable) {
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
        CConfirmYesNo dialog;
        dialog.first = QStringLiteral("Go on?");
        // The snapshot that AnswerWhile returns is not needed here; it still fails the test if no
        // window was answered.
        AnswerWhile([&] { dialog.DoModal(); }, {c.action});
        EXPECT_EQ(dialog.confirmed, c.confirmed);
        EXPECT_FALSE(dialog.isVisible());
    }
}
