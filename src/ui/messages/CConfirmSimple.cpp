/*
 * Builds a one-line question whose accepting button is passed first, with a text already in place.
 */
#include "ui/messages/CConfirmSimple.h"

CConfirmSimple::CConfirmSimple(QWidget* owner)
    : COneLineQuestion(OneLineQuestionForm("Vexal - Confirmation", "OK to execute ?",
                                           {"okButton", "OK"}, {"cancelButton", "CANCEL"}),
                       owner) {}
