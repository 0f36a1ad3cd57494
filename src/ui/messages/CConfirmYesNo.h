// A question answered with YES (true) or NO (false); Esc and the close box leave the
// answer false.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CConfirmYesNo : public CThreeLineQuestion {
    Q_OBJECT

public:
    explicit CConfirmYesNo(QWidget* owner = nullptr);
};
