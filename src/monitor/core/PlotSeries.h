// The values of one series against time, and their min/max decimation per pixel column: a
// column holds the first, smallest, largest and last value of its points, which is all a line
// through every point puts in that column. A redraw then costs the columns on screen plus one
// pass over the points in view, not a line per point.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PlotSeries {
    std::string name;
    std::vector<double> seconds; // since the epoch, ascending
    std::vector<float> values;

    void Add(double atSeconds, float value);
    std::size_t size() const { return seconds.size(); }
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
