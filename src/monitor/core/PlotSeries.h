// The values of one series against time, and their min/max decimation per pixel column: a
// column holds the first, smallest, largest and last value of its points, which is all a line
// through every point puts in that column. A redraw then costs the columns on screen and a
// few runs of points per column, whatever the number of points in view.
#pragma once

#include "monitor/core/ChunkedArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The smallest and largest value of each run of kSmallBlock and of kLargeBlock points are kept
// as the points come, so a column that spans thousands of points is summed up from a few runs.
inline constexpr std::size_t kSmallBlock = 16;
inline constexpr std::size_t kLargeBlock = 512;

// The times are milliseconds after the series' first point (the exchange log's resolution) in
// 32 bits: 49 days of points, at 8 bytes a point with its value.
struct PlotSeries {
    std::string name;
    double origin = 0;                     // the first point's time, seconds since the epoch
    ChunkedArray<std::uint32_t> offsetsMs; // ascending
    ChunkedArray<float> values;            // numbers (never NaN)
    std::vector<float> smallLow, smallHigh, largeLow, largeHigh;

    void Add(double atSeconds, float value);
    std::size_t size() const { return values.size(); }
    double Seconds(std::size_t i) const { return origin + offsetsMs[i] / 1000.0; }
    // The first point at or after t, and after t (size() when there is none).
    std::size_t FirstAtOrAfter(double t) const;
    std::size_t FirstAfter(double t) const;
};

struct PlotColumn {
    int x = 0; // the pixel column; the neighbours just outside the view are at -1 and width
    float first = 0;
    float low = 0;
    float high = 0;
    float last = 0;
};

// The columns of the points between from and to (seconds) on width pixel columns, and the last
// point before and the first after the view (so the line leaves the plot where it should).
// Columns without a point are left out.
std::vector<PlotColumn> DecimateSeries(const PlotSeries& series, double from, double to, int width);

// The pixel column of a time: floor((t - from) / (to - from) * width), clamped to -1 and width.
int ColumnOf(double t, double from, double to, int width);

// The smallest and largest value of the points between from and to; false when there is none.
bool ValueRange(const PlotSeries& series, double from, double to, float& low, float& high);
