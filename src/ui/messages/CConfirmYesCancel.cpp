/*
 * Builds a three-line question; here the declining button is passed first.
 */
#include "ui/messages/CConfirmYesCancel.h"

CConfirmYesCancel::CConfirmYesCancel(QWidget* owner)
    : CThreeLineQuestion(ThreeLineQuestionForm({"cancelButton", "CANCEL"}, {"okButton", "OK"}),
                         owner) {}
