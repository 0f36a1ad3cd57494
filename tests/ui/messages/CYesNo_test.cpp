/*
 * Supplies the rows for CYesNo, a one-line question with YES and NO, and runs the question and
 * ways-out suites on it.
 */
#include "ui/messages/CYesNo.h"

#include "MessageDialogSuites.h"

// YES stands on the left here, the reverse of CConfirmYesNo. The caption is compared exactly,
// including the two spaces after its dash.
template <> OneLineQuestionRow OneLineQuestionRowOf<CYesNo>() {
    return {
        .form = {.sizeDlu = {161, 46},
                 .buttons = {QStringLiteral("yesButton"), QStringLiteral("noButton")},
                 .buttonTexts = {QStringLiteral("YES"), QStringLiteral("NO")},
                 .defaultButton = QStringLiteral("yesButton")},
        .caption = QStringLiteral("Vexal -  Confirmation"),
        .message = QStringLiteral("Is it OK to save the updated data ?"),
        .answer = ModalAction::Button(QStringLiteral("noButton")),
    };
}

template <> WaysOutRow<CYesNo> WaysOutRowOf<CYesNo>() {
    return {[](CYesNo& d) {
                d.message = QStringLiteral("Go on?");
                // Starting from true shows that NO, Esc and the close box really write false.
                d.confirmed = true; // every way out but YES sets the answer
            },
            QuestionWaysOut("YES button", QStringLiteral("yesButton"), "NO button",
                            QStringLiteral("noButton"))};
}

INSTANTIATE_TYPED_TEST_SUITE_P(CYesNo, OneLineQuestionTest, CYesNo);
INSTANTIATE_TYPED_TEST_SUITE_P(CYesNo, MessageWaysOutTest, CYesNo);
