/*
 * Holds one rectangle with program-wide lifetime; clearing makes it null again.
 */
#include "ui/terminal/TerminalScreenGlobals.h"

QRect TerminalWindowRect;

void ClearTerminalScreenGlobals() {
    TerminalWindowRect = QRect();
}
