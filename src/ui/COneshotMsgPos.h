// A short notice on one line with a caption bar but no buttons and no close box. It closes by
// itself when its interval has passed; no key or click closes it earlier.
#pragma once

#include "ui/framework/CDialogBase.h"

#include <cstdint>

class COneshotMsgPos : public CDialogBase {
    Q_OBJECT

public:
    explicit COneshotMsgPos(QWidget* owner = nullptr);

    // Set before DoModal. The interval passes through the clock seam (FixedWaitMs).
    std::int32_t intervalMs = 0;
    QString auxiliary; // kept for the window's callers; never shown
    QString message;
    bool skipPlacement = false; // keep the framework's position instead of centring

protected:
    void OnInitDialog() override;
    void OnTimer(int id) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnCancel() override;
    void OnCloseBox() override;

private:
    QLabel* messageLine_;
};
