/*
 * Checks the conversion of dialog units to pixels, from single lengths to whole rectangles, and
 * the font measurement that supplies the base units.
 */
#include "ui/framework/DialogUnits.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

TEST(DialogUnits, ConvertWithRoundingLikeTheDialogManager) {
    // x is dlu * 6 / 4 and y is dlu * 13 / 8, to the nearest pixel: 191 gives 286.5, so 287, and
    // 310.375, so 310.
    const DialogBaseUnits units{6, 13}; // "MS Shell Dlg" 8 pt at 96 dpi
    const struct {
        int dlu;
        int x;
        int y;
    } cases[] = {{0, 0, 0},   {1, 2, 2},       {2, 3, 3},     {4, 6, 7},
                 {8, 12, 13}, {191, 287, 310}, {66, 99, 107}, {-90, -135, -146}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dlu);
        EXPECT_EQ(DluToPixelsX(c.dlu, units), c.x);
        EXPECT_EQ(DluToPixelsY(c.dlu, units), c.y);
    }
}

TEST(DialogUnits, RectanglesConvertTheirCornersSoNeighboursMeet) {
    const DialogBaseUnits units{7, 15};
    const QRect left = DluRectToPixels(3, 5, 9, 7, units);
    const QRect right = DluRectToPixels(12, 5, 9, 7, units);
    EXPECT_EQ(left.x() + left.width(), right.x());
    // The bottom edge is 12 * 15 / 8 = 22.5, so 23, and the height 14; converting the height alone
    // would give 13.125, so 13.
    EXPECT_EQ(left, QRect(5, 9, 21 - 5, 23 - 9));
}

TEST(DialogUnits, BaseUnitsComeFromTheFont) {
    QFont font = DialogTemplateFont();
    const DialogBaseUnits normal = MeasureBaseUnits(font);
    EXPECT_EQ(normal.lineHeight, QFontMetrics(font).height());
    font.setPointSizeF(font.pointSizeF() * 2);
    const DialogBaseUnits doubled = MeasureBaseUnits(font);
    EXPECT_GT(doubled.charWidth, normal.charWidth);
    EXPECT_GT(doubled.lineHeight, normal.lineHeight);
}
