// A question answered with OK (true) or CANCEL (false); Esc and the close box leave
// the answer false.
#pragma once

#include "ui/framework/CDialogBase.h"

class CConfirmYesCancel : public CDialogBase {
    Q_OBJECT

public:
    explicit CConfirmYesCancel(QWidget* owner = nullptr);

    // Set before DoModal. The caption becomes "Vexal " + title.
    QString first;  // middle line (the one-line form)
    QString second; // upper line (the two-line form)
    QString third;  // lower line (the two-line form)
    QString title;
    // The answer, read after DoModal.
    bool confirmed = false;
    bool place = false; // centre on the screen when shown

protected:
    void OnInitDialog() override;

private:
    QLabel* middleLine_;
    QLabel* upperLine_;
    QLabel* lowerLine_;
};
