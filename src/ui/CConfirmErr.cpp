/*
 * Builds the error box in two stages. The constructor creates the picture, three empty labels and
 * the button; OnInitDialog later copies the public text fields into the labels, so callers fill
 * those fields between construction and DoModal.
 */
#include "ui/CConfirmErr.h"

#include "ui/WindowPlacement.h"
#include "ui/framework/Bitmaps.h"
#include "ui/framework/MessageLineLayout.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignTop;
// Two-line form: pixels from the top of the client area.
constexpr int kUpperLineY = 20;
constexpr int kLowerLineY = 45;
} // namespace

CConfirmErr::CConfirmErr(QWidget* owner) : CDialogBase(191, 66, owner) {
    AddPicture("warningPicture", 7, 7, WarningBitmap());
    // The three labels stack without gaps: each is 8 high, so 12 + 8 = 20 and 20 + 8 = 28.
    upperLine_ = AddStatic("upperLine", 7, 12, 177, 8, {}, kCentred);
    middleLine_ = AddStatic("middleLine", 7, 20, 177, 8, {}, kCentred);
    lowerLine_ = AddStatic("lowerLine", 7, 28, 177, 8, {}, kCentred);
    QPushButton* ok = AddButton("okButton", QStringLiteral("OK"), 70, 45, 50, 14, true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
}

void CConfirmErr::OnInitDialog() {
    setWindowTitle(QStringLiteral("Vexal ") + title);
    middleLine_->setText(first);
    upperLine_->setText(second);
    lowerLine_->setText(third);
    // Follows the setText calls, so the layout works on labels that already hold their final
    // texts.
    ApplyMessageLineLayout(upperLine_, middleLine_, lowerLine_, kUpperLineY, kLowerLineY);
    if (place) {
        CenterWindowOnScreen(this);
    }
}
