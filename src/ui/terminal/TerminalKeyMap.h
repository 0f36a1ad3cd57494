// Which key of the terminal screen's key table a Qt key is.
#pragma once

#include "terminal/CommandLineEditor.h"

#include <QString>

class QKeyEvent;

// The table key of a Qt key code pressed with or without Ctrl (Qt::Key_F4 is TerminalKey::F4,
// both Enter keys are Enter, Z C X V count only with Ctrl); TerminalKey::Other for every key not
// in the table.
TerminalKey TerminalKeyOf(int qtKey, bool ctrl);

// Ctrl as the terminal screen's key table means it (Qt reports the Ctrl key as
// Qt::ControlModifier on Linux).
bool CtrlHeld(const QKeyEvent* event);

// The characters a key press that the table passed on types into the command line: its text
// without control characters, and nothing while Alt is held (Alt with a letter is a menu key,
// not a typed character).
QString TypedCharacters(const QKeyEvent* event);
