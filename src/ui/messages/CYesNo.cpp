/*
 * Builds a one-line question with YES passed first and, unlike CConfirmSimple, no preset text.
 */
#include "ui/messages/CYesNo.h"

CYesNo::CYesNo(QWidget* owner)
    : COneLineQuestion(OneLineQuestionForm("Vexal -  Confirmation", nullptr, {"yesButton", "YES"},
                                           {"noButton", "NO"}),
                       owner) {}
