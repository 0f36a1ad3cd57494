/*
 * Supplies the rows for CConfirmSimple, a one-line question with OK and CANCEL, and runs the
 * question and ways-out suites on it.
 */
#include "ui/messages/CConfirmSimple.h"

#include "MessageDialogSuites.h"

// Buttons are listed from left to right, and the suite checks that order by their x positions, so
// OK has to stand left of CANCEL.
template <> OneLineQuestionRow OneLineQuestionRowOf<CConfirmSimple>() {
    return {
        .form = {.sizeDlu = {161, 46},
                 .buttons = {QStringLiteral("okButton"), QStringLiteral("cancelButton")},
                 .buttonTexts = {QStringLiteral("OK"), QStringLiteral("CANCEL")},
                 .defaultButton = QStringLiteral("okButton")},
        .caption = QStringLiteral("Vexal - Confirmation"),
        .message = QStringLiteral("OK to discard the updated data ?"),
        .answer = ModalAction::Button(QStringLiteral("cancelButton")),
    };
}

template <> WaysOutRow<CConfirmSimple> WaysOutRowOf<CConfirmSimple>() {
    return {[](CConfirmSimple& d) {
                d.message = QStringLiteral("Go on?");
                // Starting from true shows that CANCEL, Esc and the close box really write false.
                d.confirmed = true; // every way out but OK sets the answer
            },
            QuestionWaysOut("OK button", QStringLiteral("okButton"), "CANCEL button",
                            QStringLiteral("cancelButton"))};
}

INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmSimple, OneLineQuestionTest, CConfirmSimple);
INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmSimple, MessageWaysOutTest, CConfirmSimple);
