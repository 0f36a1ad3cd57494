#include "monitor/PlotDrawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

// A line through every point, on the same pixels the plot maps them to.
QImage DrawEveryPoint(const QSize& size, const PlotSeries& series, double from, double to,
                      float low, float high) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    const QRect area(QPoint(0, 0), size);
    QPolygon line;
    for (std::size_t i = 0; i < series.size(); ++i) {
        line << QPoint(ColumnOf(series.Seconds(i), from, to, area.width()),
                       PixelRowOf(series.values[i], low, high, area));
    }
    // Qt leaves out the last pixel of a one-pixel line, so the points are drawn as well.
    painter.drawPolyline(line);
    painter.drawPoints(line);
    return image;
}

QImage DrawDecimated(const QSize& size, const PlotSeries& series, double from, double to, float low,
                     float high) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    DrawDecimatedSeries(painter, QRect(QPoint(0, 0), size), series, from, to, low, high);
    return image;
}

int DifferingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return differing;
}

// 200,000 points of a drifting value with spikes, drawn on 640 columns: every column holds
// hundreds of points, and the picture of their min/max columns is the picture of them all.
TEST(PlotDrawing, DecimatedColumnsLightTheSamePixelsAsEveryPoint) {
    PlotSeries series;
    double value = 0;
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        value += (static_cast<double>((state >> 16) % 2001) / 1000.0 - 1.0) * 0.05;
        const bool spike = (state >> 8) % 997 == 0;
        series.Add(1000.0 + i * 0.01, static_cast<float>(spike ? value + 4 : value));
    }
    float low = 0;
    float high = 0;
    ASSERT_TRUE(ValueRange(series, 0, 1e9, low, high));
    const QSize size(640, 240);
    const struct {
        const char* what;
        double from;
        double to;
    } views[] = {
        {"every point in view", 1000.0, 3000.0},
        {"zoomed in: a few points a column", 1500.0, 1520.0},
        {"zoomed into the middle: many points a column", 1800.0, 2400.0},
    };
    for (const auto& view : views) {
        const QImage all = DrawEveryPoint(size, series, view.from, view.to, low, high);
        const QImage decimated = DrawDecimated(size, series, view.from, view.to, low, high);
        EXPECT_EQ(DifferingPixels(decimated, all), 0) << view.what;
        EXPECT_NE(all, DrawDecimated(size, PlotSeries{}, view.from, view.to, low, high))
            << view.what;
    }
}

} // namespace
