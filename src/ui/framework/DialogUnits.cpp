#include "ui/framework/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

namespace {

// a * b / c rounded half away from zero, as the dialog manager converts its units.
int MulDivRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

DialogBaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width52 = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    units.charWidth = (width52 / 26 + 1) / 2;
    units.lineHeight = metrics.height();
    return units;
}

int DluToPixelsX(int dlu, const DialogBaseUnits& units) {
    return MulDivRounded(dlu, units.charWidth, 4);
}

int DluToPixelsY(int dlu, const DialogBaseUnits& units) {
    return MulDivRounded(dlu, units.lineHeight, 8);
}

QRect DluRectToPixels(int x, int y, int width, int height, const DialogBaseUnits& units) {
    // Corners are converted, not sizes, so neighbouring controls meet without gaps.
    const int left = DluToPixelsX(x, units);
    const int top = DluToPixelsY(y, units);
    const int right = DluToPixelsX(x + width, units);
    const int bottom = DluToPixelsY(y + height, units);
    return QRect(left, top, right - left, bottom - top);
}

QFont DialogTemplateFont() {
    return QApplication::font();
}
