/*
 * Moves plain text between UTF-16 strings and the application's clipboard, and returns false when
 * there is no clipboard object.
 */
#include "ui/terminal/QtClipboardAccess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

bool QtClipboardAccess::SetText(const std::u16string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    clipboard->setText(QString::fromStdU16String(text));
    return true;
}

bool QtClipboardAccess::GetText(std::u16string& text) {
    text.clear();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    const QString content = clipboard->text();
    // An empty clipboard and one without text look the same here: both return false, with text
    // already cleared.
    if (content.isEmpty()) {
        return false;
    }
    text = content.toStdU16String();
    return true;
}
