/*
 * Supplies the rows for CConfirmOK, an OK window without a picture, and runs the three-line and
 * ways-out suites on it.
 */
#include "ui/messages/CConfirmOK.h"

#include "MessageDialogSuites.h"

// pictureSize is left out and so stays 0 x 0, which the suite compares with the size seen for the
// picture. Esc ends the one-line case and the button the two-line case.
template <> ThreeLineRow ThreeLineRowOf<CConfirmOK>() {
    return {
        .form = {.sizeDlu = {195, 57},
                 .buttons = {QStringLiteral("okButton")},
                 .buttonTexts = {QStringLiteral("OK")},
                 .defaultButton = QStringLiteral("okButton")},
        .middleLineDlu = {7, 14, 181, 8},
        .upperY = 15,
        .lowerY = 35,
        .oneLineTitle = QStringLiteral(": Information"),
        .first = QStringLiteral("The settings were saved."),
        .oneLineAnswer = ModalAction::Key(Qt::Key_Escape),
        .twoLineTitle = QStringLiteral(": Information"),
        .second = QStringLiteral("Connected."),
        .third = QStringLiteral("COM3  9600 bps"),
        .twoLineAnswer = ModalAction::Button(QStringLiteral("okButton")),
    };
}

template <> WaysOutRow<CConfirmOK> WaysOutRowOf<CConfirmOK>() {
    return {[](CConfirmOK& d) { d.first = QStringLiteral("x"); }, OkWindowWaysOut()};
}

// Has to follow the specializations above: the suites call them, and the general templates have no
// body.
INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmOK, ThreeLineMessageTest, CConfirmOK);
INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmOK, MessageWaysOutTest, CConfirmOK);
