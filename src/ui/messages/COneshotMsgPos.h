// A short notice on one line with a caption bar but no buttons and no close box. It closes by
// itself when its interval has passed; no key or click closes it earlier.
#pragma once

#include "ui/framework/CMessageDialog.h"

class COneshotMsgPos : public CMessageDialog {
    Q_OBJECT

public:
    explicit COneshotMsgPos(QWidget* owner = nullptr);

    // Set before DoModal. The interval passes through the clock seam (FixedWaitMs).
    using CMessageDialog::auxiliary; // kept for the window's callers; never shown
    using CMessageDialog::intervalMs;
    using CMessageDialog::message;
    using CMessageDialog::skipPlacement; // keep the framework's position instead of centring
};
