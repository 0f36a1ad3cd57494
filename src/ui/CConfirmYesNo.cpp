/*
 * Configures a three-line question, passing NO before YES.
 */
#include "ui/CConfirmYesNo.h"

CConfirmYesNo::CConfirmYesNo(QWidget* owner)
    : CMessageDialog(ThreeLineQuestionForm({"noButton", "NO"}, {"yesButton", "YES"}), owner) {}
