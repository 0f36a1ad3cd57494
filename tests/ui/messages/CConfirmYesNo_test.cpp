/*
 * Supplies the rows for CConfirmYesNo, a three-line question with NO and YES, and runs the
 * three-line and ways-out suites on it.
 */
#include "ui/messages/CConfirmYesNo.h"

#include "MessageDialogSuites.h"

// NO stands left of YES, and both lists must keep that same order, because names and texts are
// compared position by position.
template <> ThreeLineRow ThreeLineRowOf<CConfirmYesNo>() {
    return {
        .form = {.sizeDlu = {193, 63},
                 .buttons = {QStringLiteral("noButton"), QStringLiteral("yesButton")},
                 .buttonTexts = {QStringLiteral("NO"), QStringLiteral("YES")},
                 .defaultButton = QStringLiteral("yesButton")},
        .middleLineDlu = {7, 14, 179, 8},
        .upperY = 15,
        .lowerY = 35,
        .oneLineTitle = QStringLiteral(": Confirmation"),
        .first = QStringLiteral("Do you want to apply this configuration?"),
        .oneLineAnswer = ModalAction::Button(QStringLiteral("yesButton")),
        .twoLineTitle = QStringLiteral(": Warning"),
        .second = QStringLiteral("The port is in use."),
        .third = QStringLiteral("Close it anyway?"),
        .twoLineAnswer = ModalAction::Key(Qt::Key_Escape),
    };
}

template <> WaysOutRow<CConfirmYesNo> WaysOutRowOf<CConfirmYesNo>() {
    // The first pair is the button that must leave confirmed true, the second the one that must
    // leave it false. Enter is expected to act as YES, which is the default button.
    return {[](CConfirmYesNo& d) { d.first = QStringLiteral("Go on?"); },
            QuestionWaysOut("YES button", QStringLiteral("yesButton"), "NO button",
                            QStringLiteral("noButton"))};
}

INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmYesNo, ThreeLineMessageTest, CConfirmYesNo);
INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmYesNo, MessageWaysOutTest, CConfirmYesNo);
