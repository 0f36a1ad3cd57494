/*
 * Splits key presses into table keys and typed text: a search through a fixed table names the key,
 * and a filter over the event's own text yields the characters.
 */
#include "ui/terminal/TerminalKeyMap.h"

#include <QKeyEvent>

namespace {

struct KeyRow {
    int qtKey;
    TerminalKey key;
    bool needsCtrl = false; // the letters are table keys only with Ctrl
};

constexpr KeyRow kKeyTable[] = {
    {Qt::Key_Return, TerminalKey::Enter},
    {Qt::Key_Enter, TerminalKey::Enter},
    {Qt::Key_Down, TerminalKey::Down},
    {Qt::Key_Up, TerminalKey::Up},
    {Qt::Key_Left, TerminalKey::Left},
    {Qt::Key_Right, TerminalKey::Right},
    {Qt::Key_Space, TerminalKey::Space},
    {Qt::Key_Delete, TerminalKey::Delete},
    {Qt::Key_Backspace, TerminalKey::Backspace},
    {Qt::Key_Escape, TerminalKey::Escape},
    {Qt::Key_F1, TerminalKey::F1},
    {Qt::Key_F2, TerminalKey::F2},
    {Qt::Key_F3, TerminalKey::F3},
    {Qt::Key_F4, TerminalKey::F4},
    {Qt::Key_F5, TerminalKey::F5},
    {Qt::Key_F6, TerminalKey::F6},
    {Qt::Key_F7, TerminalKey::F7},
    {Qt::Key_F8, TerminalKey::F8},
    {Qt::Key_F9, TerminalKey::F9},
    {Qt::Key_F10, TerminalKey::F10},
    {Qt::Key_F11, TerminalKey::F11},
    {Qt::Key_Insert, TerminalKey::Insert},
    {Qt::Key_Z, TerminalKey::Z, true},
    {Qt::Key_C, TerminalKey::C, true},
    {Qt::Key_X, TerminalKey::X, true},
    {Qt::Key_V, TerminalKey::V, true},
};

} // namespace

TerminalKey TerminalKeyOf(int qtKey, bool ctrl) {
    for (const KeyRow& row : kKeyTable) {
        // Ctrl unlocks the letter rows but blocks no other row: F4 with Ctrl is still F4, while V
        // without Ctrl matches nothing and ends as Other.
        if (row.qtKey == qtKey && (ctrl || !row.needsCtrl)) {
            return row.key;
        }
    }
    return TerminalKey::Other;
}

bool CtrlHeld(const QKeyEvent* event) {
    return event->modifiers().testFlag(Qt::ControlModifier);
}

QString TypedCharacters(const QKeyEvent* event) {
    if (event->modifiers().testFlag(Qt::AltModifier)) {
        return {};
    }
    QString typed;
    for (QChar c : event->text()) {
        // Drops the codes below 0x20 and DEL (0x7F), so a Tab's 0x09 adds nothing, while a space
        // (0x20) and codes from 0x80 up are kept in order.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
            typed.append(c);
        }
    }
    return typed;
}
