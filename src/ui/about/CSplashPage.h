// The start-up splash: logo and product texts, no caption, always on top. It closes itself after
// two seconds; DoModal returns then.
#pragma once

#include "ui/framework/CDialogBase.h"

class CSplashPage : public CDialogBase {
    Q_OBJECT

public:
    explicit CSplashPage(QWidget* owner = nullptr);

    static constexpr int kShowTimeMs = 2000;

protected:
    void OnInitDialog() override;
    void OnTimer(int id) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnCancel() override;
    void OnCloseBox() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* nameLine_;
    QLabel* buildLine_;
    QLabel* descriptionLine_;
    QLabel* makerLine_;
};
