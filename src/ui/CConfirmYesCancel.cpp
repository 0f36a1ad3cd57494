/*
 * Passes the CANCEL button before OK, the reverse of CConfirmSimple's order.
 */
#include "ui/CConfirmYesCancel.h"

CConfirmYesCancel::CConfirmYesCancel(QWidget* owner)
    : CMessageDialog(ThreeLineQuestionForm({"cancelButton", "CANCEL"}, {"okButton", "OK"}), owner) {
}
