// The COM port number window: the port chosen by name from a drop-down list ("NONE" and the
// present ports), connected with SET, released by SET with "NONE", left with OK. Modeless, one at
// a time (PortNumberOpen); it follows the port list and the connection through
// PortNumberRefreshRequest and closes on PortNumberCloseRequest.
#pragma once

#include "ui/framework/CModelessWindow.h"

#include <string>

class QComboBox;
class QPushButton;

class CPortNum : public CModelessWindow {
    Q_OBJECT

public:
    static constexpr int kWidthDlu = 179;
    static constexpr int kHeightDlu = 52;

    explicit CPortNum(QWidget* owner = nullptr);

protected:
    void OnInitDialog() override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnCloseBox() override;
    void CloseWindow() override;

private:
    // Tick steps, in their order.
    void FollowSelection();
    // Whether the selection and the SET button are as FollowSelection would leave them.
    bool SelectionFollowed() const;
    void Refresh();

    void OnSelectionChange(int index);
    void OnSet();
    void OnOk();

    void FillPortList();
    // The selection as the port names give it: COM_PORT when it is present (SET enabled),
    // else "NONE" (SET disabled).
    void SelectConfiguredPort(bool requireConnection);
    void TakeSelection();
    void ShowSelection();
    void ShowCaption();
    // SET with "NONE": the port is released and COM_PORT becomes "NONE".
    void Disconnect();
    bool ConnectSelection();

    QComboBox* portList_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    std::string selection_;
};
