#include "ui/option/CMainOption.h"

#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "state/NoticeFlags.h"
#include "ui/option/OptionChoices.h"
#include "ui/option/OptionWindowLayout.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

CMainOption::CMainOption(QWidget* owner) : CModelessWindow(kWidthDlu, kHeightDlu, owner) {
    setObjectName(QStringLiteral("mainOption"));
    setWindowTitle(QStringLiteral("Vexal - Main Dialog Optiom"));

    // The template's label reaches under the first choice, which is drawn over it (made later).
    AddStatic("labelPosition", 12, 7, 115, 8, QStringLiteral("Startup Display Position  ---"));
    left_ = AddRadio("radioTopLeft", QStringLiteral("TOP - LEFT"), 110, 7, 51, 10, true);
    right_ = AddRadio("radioTopRight", QStringLiteral("TOP - RIGHT"), 167, 7, 57, 10);
    QPushButton* ok = AddButton("okButton", QStringLiteral("OK"), 163, 24, 62, 14, true);
    connect(left_, &QRadioButton::clicked, this, [this] { OnPositionClick("TL"); });
    connect(right_, &QRadioButton::clicked, this, [this] { OnPositionClick("TR"); });
    connect(ok, &QPushButton::clicked, this, [this] { EndDialog(0); });
    FitControlsToText(this);

    SetTickSteps({
        {.request = &MainOptionRefreshRequest, .serve = [this] { Refresh(); }},
        CloseStep(&MainOptionCloseRequest),
    });
}

// The close request is cleared first: one left over from before the window opened would otherwise
// end it at its first tick.
void CMainOption::OnInitDialog() {
    MainOptionCloseRequest = false;
    Refresh();
    CModelessWindow::OnInitDialog();
}

void CMainOption::Refresh() {
    (CurrentSettings.MAIN_POS == "TR" ? right_ : left_)->setChecked(true);
}

// Written also when the choice was already selected.
void CMainOption::OnPositionClick(std::string_view value) {
    WriteOptionChoice(&SettingsRecord::MAIN_POS, value);
}
