/*
 * Stores the points of a series and answers what a redraw asks of them. Add appends each point and
 * folds it into the block summaries; the binary searches turn a time range into an index range,
 * and DecimateSeries and ValueRange walk that range with RunAt, which takes whole blocks where it
 * can. All of this depends on ascending times and on summaries that keep step with the values, so
 * points must enter through Add.
 */
#include "monitor/core/PlotSeries.h"

#include <algorithm>
#include <cmath>
#include <tuple>

void PlotSeries::Add(double atSeconds, float value) {
    // Exchanges end in order, but two sources may interleave by a millisecond: keep the times
    // ascending so the view's range is a binary search.
    if (values.empty()) {
        origin = atSeconds;
    }
    // A point that comes late takes the time of the one before it: after offset 5, a 4 is stored
    // as 5. Offsets beyond 32 bits stay at the maximum.
    const double ms = std::round((atSeconds - origin) * 1000.0);
    const double previous = offsetsMs.empty() ? 0.0 : offsetsMs.back();
    offsetsMs.push_back(static_cast<std::uint32_t>(std::clamp(ms, previous, 4294967295.0)));
    values.push_back(value);
    const std::size_t i = values.size() - 1;
    // The first point of a block opens its entry and later ones widen it. Point 16 opens the
    // second small block but still widens the first large one. The last entry may cover an
    // unfinished block.
    auto summarize = [&](std::size_t block, std::vector<float>& low, std::vector<float>& high) {
        if (i % block == 0) {
            low.push_back(value);
            high.push_back(value);
        } else {
            low.back() = std::min(low.back(), value);
            high.back() = std::max(high.back(), value);
        }
    };
    summarize(kSmallBlock, smallLow, smallHigh);
    summarize(kLargeBlock, largeLow, largeHigh);
}

// Points before low are earlier than t, and those from high on are not. FirstAfter differs only
// for equal times: with 1, 2, 2, 3 and t = 2, this gives index 1 and FirstAfter gives 3.
std::size_t PlotSeries::FirstAtOrAfter(double t) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Seconds(middle) < t) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::size_t PlotSeries::FirstAfter(double t) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Seconds(middle) <= t) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

namespace {

// The run of points that starts at i and can be taken whole: a large or small block that ends
// before end (and, for a column, lies in one column: same(i, last) tells). Its size, 1 for a
// lone point, with its smallest and largest value.
template <typename Same>
std::size_t RunAt(const PlotSeries& series, std::size_t i, std::size_t end, Same same, float& low,
                  float& high) {
    // The large block is tried first. From 512 to an end of 1100, this takes one block of 512,
    // four of 16 and then twelve single points. Testing a block's two ends is enough for a column,
    // since times ascend.
    for (const auto& [block, lows, highs] :
         {std::tuple{kLargeBlock, &series.largeLow, &series.largeHigh},
          std::tuple{kSmallBlock, &series.smallLow, &series.smallHigh}}) {
        if (i % block == 0 && i + block <= end && same(i, i + block - 1)) {
            low = (*lows)[i / block];
            high = (*highs)[i / block];
            return block;
        }
    }
    low = high = series.values[i];
    return 1;
}

} // namespace

int ColumnOf(double t, double from, double to, int width) {
    // Clamped while still a double, because converting a value that int cannot hold is undefined.
    // A time equal to to gives width, just outside the view.
    const double column = std::floor((t - from) / (to - from) * width);
    return static_cast<int>(std::clamp(column, -1.0, static_cast<double>(width)));
}

std::vector<PlotColumn> DecimateSeries(const PlotSeries& series, double from, double to,
                                       int width) {
    std::vector<PlotColumn> columns;
    // Written as !(to > from) so that a NaN limit is refused too.
    if (series.size() == 0 || width <= 0 || !(to > from)) {
        return columns;
    }
    std::size_t begin = series.FirstAtOrAfter(from);
    std::size_t end = series.FirstAtOrAfter(to);
    // Widens the range by one point on each side where there is one; these land in the columns -1
    // and width.
    begin = begin > 0 ? begin - 1 : begin;
    end = end < series.size() ? end + 1 : end;
    columns.reserve(static_cast<std::size_t>(width) + 2);
    auto sameColumn = [&](std::size_t a, std::size_t b) {
        return ColumnOf(series.Seconds(a), from, to, width) ==
               ColumnOf(series.Seconds(b), from, to, width);
    };
    for (std::size_t i = begin; i < end;) {
        const int x = ColumnOf(series.Seconds(i), from, to, width);
        float low = 0;
        float high = 0;
        const std::size_t run = RunAt(series, i, end, sameColumn, low, high);
        const float first = series.values[i];
        const float last = series.values[i + run - 1];
        i += run;
        // Columns never go backwards, so comparing with the last one is enough. Further runs of
        // the same column leave its first value alone.
        if (columns.empty() || columns.back().x != x) {
            columns.push_back({x, first, low, high, last});
            continue;
        }
        PlotColumn& column = columns.back();
        column.low = std::min(column.low, low);
        column.high = std::max(column.high, high);
        column.last = last;
    }
    return columns;
}

// Both limits count here and no neighbours are added. When no point lies between them, low and
// high are left untouched.
bool ValueRange(const PlotSeries& series, double from, double to, float& low, float& high) {
    const std::size_t begin = series.FirstAtOrAfter(from);
    const std::size_t end = series.FirstAfter(to);
    auto any = [](std::size_t, std::size_t) { return true; };
    for (std::size_t i = begin; i < end;) {
        float runLow = 0;
        float runHigh = 0;
        const std::size_t run = RunAt(series, i, end, any, runLow, runHigh);
        low = i == begin ? runLow : std::min(low, runLow);
        high = i == begin ? runHigh : std::max(high, runHigh);
        i += run;
    }
    return end > begin;
}
