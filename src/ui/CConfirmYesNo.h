// A question answered with YES (true) or NO (false); Esc and the close box leave the
// answer false.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CConfirmYesNo : public CMessageDialog {
    Q_OBJECT

public:
    explicit CConfirmYesNo(QWidget* owner = nullptr);

    // Set before DoModal. The caption becomes "Vexal " + title.
    using CMessageDialog::first;  // middle line (the one-line form)
    using CMessageDialog::second; // upper line (the two-line form)
    using CMessageDialog::third;  // lower line (the two-line form)
    using CMessageDialog::title;
    // The answer, read after DoModal.
    using CMessageDialog::confirmed;
    using CMessageDialog::place; // centre on the screen when shown
};
