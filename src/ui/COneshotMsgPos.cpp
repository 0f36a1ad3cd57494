#include "ui/COneshotMsgPos.h"

#include "ui/WindowPlacement.h"
#include "ui/framework/UiClock.h"

#include <QLabel>

namespace {
constexpr int kCloseTimer = 0;
} // namespace

COneshotMsgPos::COneshotMsgPos(QWidget* owner) : CDialogBase(167, 36, owner) {
    // A caption bar without system menu or close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    messageLine_ = AddStatic("messageLine", 7, 14, 153, 8, {}, Qt::AlignHCenter | Qt::AlignTop);
}

void COneshotMsgPos::OnInitDialog() {
    setWindowTitle(QStringLiteral("Vexal : Infomation"));
    messageLine_->setText(message);
    SetTimer(kCloseTimer, FixedWaitMs(intervalMs));
    if (!skipPlacement) {
        CenterWindowOnScreen(this);
    }
}

void COneshotMsgPos::OnTimer(int id) {
    if (id != kCloseTimer) {
        return;
    }
    KillTimer(kCloseTimer);
    hide();
    EndDialog(1);
}

// Nothing the user does ends the notice before its time.
bool COneshotMsgPos::PreTranslateKey(QKeyEvent*) {
    return true;
}

void COneshotMsgPos::OnCancel() {}

void COneshotMsgPos::OnCloseBox() {}
