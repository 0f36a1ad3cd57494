#include "ui/CYesNo.h"

CYesNo::CYesNo(QWidget* owner)
    : CMessageDialog(OneLineQuestionForm("Vexal -  Confirmation", nullptr, {"yesButton", "YES"},
                                         {"noButton", "NO"}),
                     owner) {}
