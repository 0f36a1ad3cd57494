/*
 * Presets caption and buttons, with nullptr where CConfirmSimple passes its question.
 */
#include "ui/CYesNo.h"

CYesNo::CYesNo(QWidget* owner)
    : COneLineQuestion(OneLineQuestionForm("Vexal -  Confirmation", nullptr, {"yesButton", "YES"},
                                           {"noButton", "NO"}),
                       owner) {}
