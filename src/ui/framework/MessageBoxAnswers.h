// The seam of the message boxes (the message windows of CMessageDialog and the stock box): while
// an answerer is installed, a box asked for is filled as it would show, handed to the answerer,
// and ends as if the button it names had been pressed, without appearing. Tests arm answers
// through it (tests/ui/UiTestSupport.h, MessageBoxAnswer).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a box would have shown.
struct MessageBoxShown {
    QString caption;
    // The non-empty text lines, top to bottom, joined by '\n'.
    QString text;
    // The object names of its push buttons, left to right (none for a box that ends by itself).
    QStringList buttons;
};

// Returns the object name of the button to press. A name the box does not have ends it as Esc
// or the close box would; a box without buttons ends as its timer would end it.
using MessageBoxAnswerer = std::function<QString(const MessageBoxShown&)>;
// An empty function puts the boxes back.
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

// For the boxes: whether an answerer is installed, and its answer (none without one).
bool MessageBoxAnswererInstalled();
std::optional<QString> AnswerMessageBox(const MessageBoxShown& shown);
