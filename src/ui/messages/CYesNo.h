// A one-line question with YES (true, default) and NO (false); caption
// "Vexal -  Confirmation". It opens at the left edge of its owner's client area, 90 dialog units
// above its top (the active window when no owner is given), and is never moved from there.
#pragma once

#include "ui/framework/CMessageDialog.h"

class CYesNo : public COneLineQuestion {
    Q_OBJECT

public:
    explicit CYesNo(QWidget* owner = nullptr);
};
