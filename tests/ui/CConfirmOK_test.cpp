/*
 * Puts the information dialog through the same modal checks as the error dialog, with its own
 * measurements. Each test fills in the texts, lets AnswerWhile run DoModal and close the dialog,
 * and compares the returned record with the expected form.
 */
#include "ui/CConfirmOK.h"

#include "MessageLineChecks.h"
#include "UiTestSupport.h"

class CConfirmOKTest : public UiTest {};

TEST_F(CConfirmOKTest, TwoLineFormPutsTheLinesAt15And35) {
    CConfirmOK dialog;
    dialog.title = QStringLiteral(": Information");
    dialog.second = QStringLiteral("Connected.");
    dialog.third = QStringLiteral("COM3  9600 bps");
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Button(QStringLiteral("okButton"))},
                    QStringLiteral("CConfirmOK_two_lines"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Information"));
    // The lines sit higher than in the error dialog, at 15 and 35 instead of 20 and 45.
    ExpectTwoLineForm(seen, 15, 35, dialog.second, dialog.third);
    EXPECT_EQ(seen.client, dialog.DluRect(0, 0, 195, 57).size());
    EXPECT_EQ(seen.defaultButton, QStringLiteral("okButton"));
}

TEST_F(CConfirmOKTest, OneLineFormKeepsTheMiddleLineInPlace) {
    CConfirmOK dialog;
    dialog.title = QStringLiteral(": Information");
    dialog.first = QStringLiteral("The settings were saved.");
    // Closes with Esc; the record is still usable afterwards because AnswerWhile returns it by
    // itself, apart from the dialog.
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)},
                    QStringLiteral("CConfirmOK_one_line"));
    // DluRect is asked of the same dialog, so the expected rectangle uses that dialog's own
    // conversion from dialog units.
    ExpectOneLineForm(seen, dialog.DluRect(7, 14, 181, 8), dialog.first);
}

TEST_F(CConfirmOKTest, EnterEscOkAndTheCloseBoxEachCloseIt) {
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
        CConfirmOK dialog;
        dialog.first = QStringLiteral("x");
        AnswerWhile([&] { dialog.DoModal(); }, {c.action});
        // Reaching this line already shows that the action ended DoModal; the check adds that the
        // window is hidden too.
        EXPECT_FALSE(dialog.isVisible());
    }
}
