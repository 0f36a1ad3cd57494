// Error message: the warning picture, one or two centred lines and one OK button.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CConfirmErr : public CThreeLineMessage {
    Q_OBJECT

public:
    explicit CConfirmErr(QWidget* owner = nullptr);
};
