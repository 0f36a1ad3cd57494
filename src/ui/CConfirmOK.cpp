/*
 * Shows an information message in labels that stay empty until OnInitDialog copies in the caller's
 * texts. Fields changed after that point no longer reach the labels.
 */
#include "ui/CConfirmOK.h"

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

CConfirmOK::CConfirmOK(QWidget* owner) : CDialogBase(195, 57, owner) {
    // The label width keeps equal margins: 7 + 181 = 188, which leaves 7 of the dialog's 195.
    upperLine_ = AddStatic("upperLine", 7, 6, 181, 8, {}, kCentred);
    middleLine_ = AddStatic("middleLine", 7, 14, 181, 8, {}, kCentred);
    lowerLine_ = AddStatic("lowerLine", 7, 22, 181, 8, {}, kCentred);
    QPushButton* ok = AddButton("okButton", QStringLiteral("OK"), 72, 36, 50, 14, true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CConfirmOK::OnInitDialog() {
    setWindowTitle(QStringLiteral("Vexal ") + title);
    middleLine_->setText(first);
    upperLine_->setText(second);
    lowerLine_->setText(third);
    // The labels go in from top to bottom, although the middle one carries the first text.
    ApplyMessageLineLayout(upperLine_, middleLine_, lowerLine_, kUpperLineY, kLowerLineY);
    if (place) {
        CenterWindowOnScreen(this);
    }
}
