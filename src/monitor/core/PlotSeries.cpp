#include "monitor/core/PlotSeries.h"

#include <algorithm>
#include <cmath>

void PlotSeries::Add(double atSeconds, float value) {
    // Exchanges end in order, but two sources may interleave by a millisecond: keep the times
    // ascending so the view's range is a binary search.
    if (!seconds.empty() && atSeconds < seconds.back()) {
        atSeconds = seconds.back();
    }
    seconds.push_back(atSeconds);
    values.push_back(value);
}

int ColumnOf(double t, double from, double to, int width) {
    const double column = std::floor((t - from) / (to - from) * width);
    return static_cast<int>(std::clamp(column, -1.0, static_cast<double>(width)));
}

std::vector<PlotColumn> DecimateSeries(const PlotSeries& series, double from, double to,
                                       int width) {
    std::vector<PlotColumn> columns;
    if (series.size() == 0 || width <= 0 || !(to > from)) {
        return columns;
    }
    const auto& t = series.seconds;
    auto begin = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), from) - t.begin());
    auto end = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), to) - t.begin());
    begin = begin > 0 ? begin - 1 : begin;
    end = end < t.size() ? end + 1 : end;
    columns.reserve(static_cast<std::size_t>(width) + 2);
    for (std::size_t i = begin; i < end; ++i) {
        const int x = ColumnOf(t[i], from, to, width);
        const float v = series.values[i];
        if (std::isnan(v)) {
            continue;
        }
        if (columns.empty() || columns.back().x != x) {
            columns.push_back({x, v, v, v, v});
            continue;
        }
        PlotColumn& column = columns.back();
        column.low = std::min(column.low, v);
        column.high = std::max(column.high, v);
        column.last = v;
    }
    return columns;
}

bool ValueRange(const PlotSeries& series, double from, double to, float& low, float& high) {
    const auto& t = series.seconds;
    const auto begin = std::lower_bound(t.begin(), t.end(), from) - t.begin();
    const auto end = std::upper_bound(t.begin(), t.end(), to) - t.begin();
    bool any = false;
    for (auto i = begin; i < end; ++i) {
        const float v = series.values[static_cast<std::size_t>(i)];
        if (std::isnan(v)) {
            continue;
        }
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    return any;
}
