/*
 * Supplies the rows for CConfirmYesCancel, a three-line question with CANCEL and OK, and runs the
 * three-line and ways-out suites on it.
 */
#include "ui/messages/CConfirmYesCancel.h"

#include "MessageDialogSuites.h"

// CANCEL stands on the left, yet OK is the default button, so the default cannot be taken from the
// order of the list.
template <> ThreeLineRow ThreeLineRowOf<CConfirmYesCancel>() {
    return {
        .form = {.sizeDlu = {193, 63},
                 .buttons = {QStringLiteral("cancelButton"), QStringLiteral("okButton")},
                 .buttonTexts = {QStringLiteral("CANCEL"), QStringLiteral("OK")},
                 .defaultButton = QStringLiteral("okButton")},
        .middleLineDlu = {7, 14, 179, 8},
        .upperY = 15,
        .lowerY = 35,
        .oneLineTitle = QStringLiteral(": Confirmation"),
        .first = QStringLiteral("Do you want to apply this configuration?"),
        .oneLineAnswer = ModalAction::Button(QStringLiteral("okButton")),
        .twoLineTitle = QStringLiteral(": Warning"),
        .second = QStringLiteral("The port is in use."),
        .third = QStringLiteral("Close it anyway?"),
        .twoLineAnswer = ModalAction::Key(Qt::Key_Escape),
    };
}

template <> WaysOutRow<CConfirmYesCancel> WaysOutRowOf<CConfirmYesCancel>() {
    // Setting just first selects the one-line form. confirmed keeps its initial value, and each of
    // the five ways out gets a new dialog, so no answer carries over.
    return {[](CConfirmYesCancel& d) { d.first = QStringLiteral("Go on?"); },
            QuestionWaysOut("OK button", QStringLiteral("okButton"), "CANCEL button",
                            QStringLiteral("cancelButton"))};
}

INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmYesCancel, ThreeLineMessageTest, CConfirmYesCancel);
INSTANTIATE_TYPED_TEST_SUITE_P(CConfirmYesCancel, MessageWaysOutTest, CConfirmYesCancel);
