// Information message: one or two centred lines and one OK button.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CConfirmOK : public CMessageDialog {
    Q_OBJECT

public:
    explicit CConfirmOK(QWidget* owner = nullptr);

    // Set before DoModal. The caption becomes "Vexal " + title.
    using CMessageDialog::first;  // middle line (the one-line form)
    using CMessageDialog::place;  // centre on the screen when shown
    using CMessageDialog::second; // upper line (the two-line form)
    using CMessageDialog::third;  // lower line (the two-line form)
    using CMessageDialog::title;
};
