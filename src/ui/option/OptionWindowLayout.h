// Fitting the texts of a window laid out from a template made for a narrower font.
#pragma once

class QWidget;

// Widens each text control, check box and radio button of window whose text is cut off, up to
// the next control to its right on the same row, or the right edge of the client area; never
// narrows one, never moves one.
void FitControlsToText(QWidget* window);
