// The main dialog option window "Vexal - Main Dialog Optiom": where the main window stands at
// start-up, top left ("TL") or top right ("TR") of the screen (MAIN_POS). A click sets
// CurrentSettings and rewrites the key in the settings file at once; the main window moves at the
// next start-up. Enter and Esc work as in any dialog (both close it). The 100 ms tick serves
// MainOptionRefreshRequest and MainOptionCloseRequest.
#pragma once

#include "ui/framework/CModelessWindow.h"

#include <string_view>

class CMainOption : public CModelessWindow {
    Q_OBJECT

public:
    // Template 161: client size in dialog units.
    static constexpr int kWidthDlu = 239;
    static constexpr int kHeightDlu = 47;

    explicit CMainOption(QWidget* owner = nullptr);

    // "TR" shows TOP - RIGHT; any other value TOP - LEFT. The value is not changed.
    void Refresh();

protected:
    void OnInitDialog() override;
    // The close request waits while the write-failure box of a click is open.

private:
    void OnPositionClick(std::string_view value);

    QRadioButton* left_ = nullptr;
    QRadioButton* right_ = nullptr;
};
