// How a series is put on pixels: the same mapping for the decimated columns the plot draws and
// for a line through every point, so both light the same pixels.
#pragma once

#include "monitor/core/PlotSeries.h"

#include <QRect>

class QPainter;

// The pixel row of a value in area between low (bottom) and high (top).
int PixelRowOf(float value, float low, float high, const QRect& area);

// The series between from and to in area, through its min/max columns (no antialiasing: one
// pixel wide lines, as exact as the columns).
void DrawDecimatedSeries(QPainter& painter, const QRect& area, const PlotSeries& series,
                         double from, double to, float low, float high);
