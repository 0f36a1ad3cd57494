/*
 * Presets the caption, question and button texts of a one-line form; CMessageDialog does the rest.
 */
#include "ui/CConfirmSimple.h"

CConfirmSimple::CConfirmSimple(QWidget* owner)
    : CMessageDialog(OneLineQuestionForm("Vexal - Confirmation", "OK to execute ?",
                                         {"okButton", "OK"}, {"cancelButton", "CANCEL"}),
                     owner) {}
