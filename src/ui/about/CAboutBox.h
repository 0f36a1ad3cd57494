// The about box: logo, product texts and a link that opens the maker's web site. Opens centred
// on the screen; OK or the close box ends it.
#pragma once

#include "ui/framework/CDialogBase.h"

class CAboutBox : public CDialogBase {
    Q_OBJECT

public:
    explicit CAboutBox(QWidget* owner = nullptr);

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenMakerSite();

    QLabel* nameLine_;
    QLabel* tagLine_;
    QLabel* descriptionLine_;
    QLabel* buildLine_;
    QLabel* webLink_;
    QLabel* makerLine_;
    QLabel* spareLine_;
};
