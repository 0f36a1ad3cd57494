/*
 * Builds a three-line question, with the declining button passed before the accepting one.
 */
#include "ui/messages/CConfirmYesNo.h"

CConfirmYesNo::CConfirmYesNo(QWidget* owner)
    : CThreeLineQuestion(ThreeLineQuestionForm({"noButton", "NO"}, {"yesButton", "YES"}), owner) {}
