/*
 * Supplies the rows for CConfirmErr, an OK window with a warning picture, and runs the three-line
 * and ways-out suites on it.
 */
#include "ui/messages/CConfirmErr.h"

#include "MessageDialogSuites.h"

// The caption must be "Vexal " plus the title exactly, trailing spaces included. middleLineDlu is
// in dialog units, but upperY and lowerY are pixels.
template <> ThreeLineRow ThreeLineRowOf<CConfirmErr>() {
    return {
        .form = {.sizeDlu = {191, 66},
                 .buttons = {QStringLiteral("okButton")},
                 .buttonTexts = {QStringLiteral("OK")},
                 .defaultButton = QStringLiteral("okButton"),
                 .pictureSize = {35, 33}},
        .middleLineDlu = {7, 20, 177, 8},
        .upperY = 20,
        .lowerY = 45,
        .oneLineTitle = QStringLiteral(": Error   "),
        .first = QStringLiteral("Cannot open the port."),
        .oneLineAnswer = ModalAction::Key(Qt::Key_Return),
        .twoLineTitle = QStringLiteral(": Error   "),
        .second = QStringLiteral("Port Sellection Error"),
        .third = QStringLiteral("No available COM ports detected."),
        .twoLineAnswer = ModalAction::Button(QStringLiteral("okButton")),
    };
}

template <> WaysOutRow<CConfirmErr> WaysOutRowOf<CConfirmErr>() {
    // The answers in this table are empty, which the suite requires of a class without a confirmed
    // member.
    return {[](CConfirmErr& d) { d.first = QStringLiteral("x"); }, OkWindowWaysOut()};
}

INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmErr, ThreeLineMessageTest, CConfirmErr);
INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmErr, MessageWaysOutTest, CConfirmErr);
