/*
 * Opens the error dialog modally and checks its layout, caption and ways of closing. DoModal
 * blocks, so AnswerWhile runs it, performs the given actions and returns what it saw of the
 * dialog; the checks then work on that record. The texts set beforehand give the form: first alone
 * for one line, second and third for two.
 */
#include "ui/CConfirmErr.h"

#include "MessageLineChecks.h"
#include "UiTestSupport.h"

class CConfirmErrTest : public UiTest {};

TEST_F(CConfirmErrTest, TwoLineFormPutsTheLinesAt20And45BesideTheWarningPicture) {
    CConfirmErr dialog;
    dialog.title = QStringLiteral(": Error   ");
    dialog.second = QStringLiteral("Port Sellection Error");
    dialog.third = QStringLiteral("No available COM ports detected.");
    dialog.place = true;
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Button(QStringLiteral("okButton"))},
                    QStringLiteral("CConfirmErr_two_lines"));
    // The title is appended to the program name as it stands, trailing blanks included.
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Error   "));
    ExpectTwoLineForm(seen, 20, 45, dialog.second, dialog.third);
    EXPECT_EQ(seen.Line(QStringLiteral("warningPicture")).geometry.size(), QSize(35, 33));
    // The client area is given in dialog units and converted by the dialog itself, while the
    // picture size above is in pixels.
    EXPECT_EQ(seen.client, dialog.DluRect(0, 0, 191, 66).size());
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("okButton")});
    EXPECT_EQ(seen.defaultButton, QStringLiteral("okButton"));
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TEST_F(CConfirmErrTest, OneLineFormKeepsTheMiddleLineInPlace) {
    CConfirmErr dialog;
    dialog.title = QStringLiteral(": Error   ");
    dialog.first = QStringLiteral("Cannot open the port.");
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Key(Qt::Key_Return)},
                    QStringLiteral("CConfirmErr_one_line"));
    // The single line is expected at its own rectangle, not at the 20 or 45 of the two-line form.
    ExpectOneLineForm(seen, dialog.DluRect(7, 20, 177, 8), dialog.first);
}

TEST_F(CConfirmErrTest, EnterEscOkAndTheCloseBoxEachCloseIt) {
    const struct {
        const char* name;
        ModalAction action;
    } cases[] = {
        {"Enter", ModalAction::Key(Qt::Key_Return)},
        {"Esc", ModalAction::Key(Qt::Key_Escape)},
        {"OK button", ModalAction::Button(QStringLiteral("okButton"))},
        {"close box", ModalAction::CloseBox()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so that no closed state carries over from the one before.
        CConfirmErr dialog;
        dialog.first = QStringLiteral("x");
        AnswerWhile([&] { dialog.DoModal(); }, {c.action});
        EXPECT_FALSE(dialog.isVisible());
    }
}
