// A one-line question with OK (true, default) and CANCEL (false); caption
// "Vexal - Confirmation". It opens at the left edge of its owner's client area, 90 dialog units
// above its top (the active window when no owner is given), and is never moved from there.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CConfirmSimple : public COneLineQuestion {
    Q_OBJECT

public:
    explicit CConfirmSimple(QWidget* owner = nullptr);
};
