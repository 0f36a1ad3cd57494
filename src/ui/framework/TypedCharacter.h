// Whether a key press types a character into a window's edit field: the press carries text (a
// printable character, Backspace, a Ctrl+letter code) and the control with the focus takes text.
// Tab and Backtab move the focus, Enter and Esc are the dialog's keys, and Space on a button
// presses the button, so none of them counts.
#pragma once

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

inline bool TypesCharacter(const QKeyEvent* event, const QWidget* focus) {
    if (event->type() != QEvent::KeyPress || event->text().isEmpty()) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    return qobject_cast<const QAbstractButton*>(focus) == nullptr;
}
