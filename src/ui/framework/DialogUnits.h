// Dialog units of the window templates and their conversion to pixels. A template gives every
// control in dialog units of the dialog's font: four horizontal units are one average character
// width, eight vertical units one line height.
#pragma once

#include <QFont>
#include <QRect>

struct DialogBaseUnits {
    int charWidth = 0;  // average width of "A".."Z" "a".."z", rounded
    int lineHeight = 0; // height of one line of the font
};

// Base units of a font, measured the way the Windows dialog manager measures them.
DialogBaseUnits MeasureBaseUnits(const QFont& font);

// Horizontal and vertical dialog units to pixels, rounded as the dialog manager rounds them.
int DluToPixelsX(int dlu, const DialogBaseUnits& units);
int DluToPixelsY(int dlu, const DialogBaseUnits& units);
// A template rectangle (x, y, width, height in dialog units) in pixels.
QRect DluRectToPixels(int x, int y, int width, int height, const DialogBaseUnits& units);

// The font of every dialog template ("MS Shell Dlg" 8 pt there): the system's default UI font.
QFont DialogTemplateFont();
