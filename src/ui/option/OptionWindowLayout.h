// Fitting the texts of a window laid out from a template made for a narrower font.
#pragma once

class CDialogBase;

// The templates leave 6 dialog units between a text control and the control to its right.
inline constexpr int kTextGapDlu = 6;

// Widens each text control, check box and radio button of window whose text is cut off, up to
// the next control to its right on the same row (a text control stops kTextGapDlu before it),
// or the right edge of the client area; never narrows one, never moves one. The texts that run
// into a control are the dash leaders ("Max Command Length  -----"): they lose dashes, not words.
void FitControlsToText(CDialogBase* window);
