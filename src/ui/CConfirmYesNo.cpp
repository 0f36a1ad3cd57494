#include "ui/CConfirmYesNo.h"

#include "ui/WindowPlacement.h"
#include "ui/framework/MessageLineLayout.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignTop;
// Two-line form: pixels from the top of the client area.
constexpr int kUpperLineY = 15;
constexpr int kLowerLineY = 35;
} // namespace

CConfirmYesNo::CConfirmYesNo(QWidget* owner) : CDialogBase(193, 63, owner) {
    setWindowTitle(QStringLiteral("Execute Confirmation"));
    upperLine_ = AddStatic("upperLine", 7, 6, 179, 8, QStringLiteral("message line 1"), kCentred);
    middleLine_ =
        AddStatic("middleLine", 7, 14, 179, 8, QStringLiteral("message line 0"), kCentred);
    lowerLine_ = AddStatic("lowerLine", 7, 22, 179, 8, QStringLiteral("message line 2"), kCentred);
    QPushButton* left = AddButton("noButton", QStringLiteral("NO"), 30, 40, 50, 14);
    QPushButton* right = AddButton("yesButton", QStringLiteral("YES"), 113, 40, 50, 14, true);
    connect(right, &QPushButton::clicked, this, [this] {
        confirmed = true;
        OnOK();
    });
    connect(left, &QPushButton::clicked, this, [this] {
        confirmed = false;
        OnCancel();
    });
}

void CConfirmYesNo::OnInitDialog() {
    setWindowTitle(QStringLiteral("Vexal ") + title);
    middleLine_->setText(first);
    upperLine_->setText(second);
    lowerLine_->setText(third);
    ApplyMessageLineLayout(upperLine_, middleLine_, lowerLine_, kUpperLineY, kLowerLineY);
    if (place) {
        CenterWindowOnScreen(this);
    }
}
