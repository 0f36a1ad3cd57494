// Information message: one or two centred lines and one OK button.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CConfirmOK : public CThreeLineMessage {
    Q_OBJECT

public:
    explicit CConfirmOK(QWidget* owner = nullptr);
};
