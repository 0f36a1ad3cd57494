// The COM port settings window: the four line parameters (bits per second, data bits, parity,
// stop bits) chosen from drop-down lists into a working copy; SET applies them and reopens a
// connected port, DEFAULT restores 9600, 8, None, 1, OK applies pending changes after a question
// and closes. A new window for each command; several may be open, each with its own working copy.
#pragma once

#include "settings/SettingsRecord.h"
#include "ui/framework/CModelessWindow.h"

#include <array>

class QComboBox;
class QPushButton;

class CPortSettings : public CModelessWindow {
    Q_OBJECT

public:
    static constexpr int kWidthDlu = 175;
    static constexpr int kHeightDlu = 115;

    explicit CPortSettings(QWidget* owner = nullptr);

protected:
    void OnInitDialog() override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseBox() override;

private:
    void ServeRefresh();
    void OnChoose(int list, int index);
    void OnSet();
    void OnDefault();
    void OnOkButton();

    void SetButtonStates();
    void ShowValues(const SettingsRecord& record);
    // Reopens the port named by CurrentSettings; tells the other windows when the connection
    // changed.
    bool ReopenPort();

    std::array<QComboBox*, 4> lists_{};
    QPushButton* defaultButton_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    bool refreshPending_ = false;
    SettingsRecord working_;
};
