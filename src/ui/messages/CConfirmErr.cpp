/*
 * Lays the window out as a compile-time form in dialog units, which the constructor passes to
 * CThreeLineMessage.
 */
#include "ui/messages/CConfirmErr.h"

namespace {
// The text area has equal side margins: 7 + 177 leaves 7 of the 191 units.
constexpr MessageForm kForm{
    .widthDlu = 191,
    .heightDlu = 66,
    .initCaption = "Vexal ",
    .warningPicture = true,
    .lines = {.kind = MessageLines::Three,
              .x = 7,
              .y = 12,
              .width = 177,
              .twoLineUpperY = 20,
              .twoLineLowerY = 45},
    .buttons = {{{.label = {"okButton", "OK"}, .x = 70, .y = 45, .isDefault = true}}},
};
} // namespace

CConfirmErr::CConfirmErr(QWidget* owner) : CThreeLineMessage(kForm, owner) {}
