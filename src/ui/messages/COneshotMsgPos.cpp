/*
 * Describes a timed one-line window without buttons; since Esc is ignored too, its end depends on
 * the intervalMs set before DoModal.
 */
#include "ui/messages/COneshotMsgPos.h"

namespace {
constexpr MessageForm kForm{
    .widthDlu = 167,
    .heightDlu = 36,
    .initCaption = "Vexal : Infomation",
    .captionOnly = true,
    .lines = {.kind = MessageLines::One, .x = 7, .y = 14, .width = 153},
    .escape = MessageEscape::Ignore,
    .placement = MessagePlacement::CentreUnlessSkipped,
    .timed = true,
};
} // namespace

COneshotMsgPos::COneshotMsgPos(QWidget* owner) : CMessageDialog(kForm, owner) {}
