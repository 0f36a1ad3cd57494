/*
 * Keeps the terminal window's rectangle; clearing it stores a null QRect.
 */
#include "ui/TerminalScreenGlobals.h"

QRect TerminalWindowRect;

void ClearTerminalScreenGlobals() {
    TerminalWindowRect = QRect();
}
