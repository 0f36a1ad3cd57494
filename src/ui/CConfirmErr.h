// Error message: the warning picture, one or two centred lines and one OK button.
#pragma once

#include "ui/framework/CDialogBase.h"

class CConfirmErr : public CDialogBase {
    Q_OBJECT

public:
    explicit CConfirmErr(QWidget* owner = nullptr);

    // Set before DoModal. The caption becomes "Vexal " + title.
    QString title;
    QString first;      // middle line (the one-line form)
    QString second;     // upper line (the two-line form)
    QString third;      // lower line (the two-line form)
    bool place = false; // centre on the screen (CenterWindowOnScreen) when shown

protected:
    void OnInitDialog() override;

private:
    QLabel* middleLine_;
    QLabel* upperLine_;
    QLabel* lowerLine_;
};
