// A question answered with OK (true) or CANCEL (false); Esc and the close box leave
// the answer false.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CConfirmYesCancel : public CThreeLineQuestion {
    Q_OBJECT

public:
    explicit CConfirmYesCancel(QWidget* owner = nullptr);
};
