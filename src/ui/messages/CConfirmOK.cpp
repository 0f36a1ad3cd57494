/*
 * Gives CThreeLineMessage a compile-time form like that of CConfirmErr, but without the warning
 * picture.
 */
#include "ui/messages/CConfirmOK.h"

namespace {
// Equal side margins again: 7 + 181 leaves 7 of the 195 units.
constexpr MessageForm kForm{
    .widthDlu = 195,
    .heightDlu = 57,
    .initCaption = "Vexal ",
    .lines = {.kind = MessageLines::Three,
              .x = 7,
              .y = 6,
              .width = 181,
              .twoLineUpperY = 15,
              .twoLineLowerY = 35},
    .buttons = {{{.label = {"okButton", "OK"}, .x = 72, .y = 36, .isDefault = true}}},
};
} // namespace

CConfirmOK::CConfirmOK(QWidget* owner) : CThreeLineMessage(kForm, owner) {}
