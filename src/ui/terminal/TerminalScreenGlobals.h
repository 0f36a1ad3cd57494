// The terminal screen's window rectangle, kept between openings. Its notice flags and requests
// are in state/NoticeFlags.h. Used on the user-interface thread only.
#pragma once

#include <QRect>

// The terminal screen's outer rectangle when it last closed; empty until then.
extern QRect TerminalWindowRect;

// Forgets the rectangle; start-up and tests begin from this state.
void ClearTerminalScreenGlobals();
