#include "monitor/PlotDrawing.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

int PixelRowOf(float value, float low, float high, const QRect& area) {
    const double span = high > low ? static_cast<double>(high) - low : 1.0;
    const double fraction = (static_cast<double>(value) - low) / span;
    return area.bottom() - static_cast<int>(std::lround(fraction * (area.height() - 1)));
}

void DrawDecimatedSeries(QPainter& painter, const QRect& area, const PlotSeries& series,
                         double from, double to, float low, float high) {
    const std::vector<PlotColumn> columns = DecimateSeries(series, from, to, area.width());
    if (columns.empty()) {
        return;
    }
    // Through each column: its first value, down or up to its extremes, then its last; the next
    // column's first follows. A line through every point of the column covers the same span.
    QPolygon line;
    line.reserve(static_cast<int>(columns.size() * 4));
    for (const PlotColumn& column : columns) {
        const int x = area.left() + column.x;
        const int first = PixelRowOf(column.first, low, high, area);
        const int top = PixelRowOf(column.high, low, high, area);
        const int bottom = PixelRowOf(column.low, low, high, area);
        const int last = PixelRowOf(column.last, low, high, area);
        line << QPoint(x, first);
        if (top != first || bottom != first || last != first) {
            line << QPoint(x, top) << QPoint(x, bottom) << QPoint(x, last);
        }
    }
    if (line.size() == 1) {
        painter.drawPoint(line.front());
        return;
    }
    // A one-pixel line leaves out its last pixel: the points themselves are drawn too, so a lone
    // spike shows.
    painter.drawPolyline(line);
    painter.drawPoints(line);
}
