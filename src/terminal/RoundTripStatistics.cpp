/*
 * Sorts round-trip times into a fixed set of bins and turns the bins into percentiles, bars and a
 * text report. Each exchange adds to one outcome count and, when it has a round trip, to the
 * histogram, which maps the value to a bin on the way in and back to a representative value on the
 * way out. Percentiles and bar counts therefore work on bin values held within the exact minimum
 * and maximum. Merging adds bin by bin, which relies on every histogram having the same layout.
 */
#include "terminal/RoundTripStatistics.h"

#include "terminal/Framing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Bins of one power of two above the exact range: 2^kSubBits.
constexpr int kSubBits = 10;
constexpr int64_t kSubBins = int64_t{1} << kSubBits;
// Values below this are kept exactly, one bin each.
constexpr int64_t kExactBelow = 2 * kSubBins;
// The powers of two covered above the exact range: up to 2^40 us, about 12.7 days, longer than
// any time-out a port can be given.
constexpr int kTopBit = 40;
// The largest value with a bin: its highest bit is 39, which puts it in bin 31743, the last of
// 31744.
constexpr int64_t kLargest = (int64_t{1} << kTopBit) - 1;
constexpr size_t kBinCount =
    static_cast<size_t>(kExactBelow + (kTopBit - (kSubBits + 1)) * kSubBins);

// The value must not be negative, as shifting it right would then never reach 0. Both 0 and 1 give
// bit 0.
int HighestBit(int64_t value) {
    int bit = 0;
    while ((value >> (bit + 1)) != 0) {
        ++bit;
    }
    return bit;
}

// Expects 0 to kLargest; callers clamp first, since the result indexes the bins unchecked. For
// 5000 the highest bit is 12 and the shift 2, so sub is 1250 - 1024 = 226 and the bin 2048 + 1024
// + 226 = 3298.
size_t BinOf(int64_t us) {
    if (us < kExactBelow) {
        return static_cast<size_t>(us);
    }
    const int bit = HighestBit(us); // kSubBits + 1 or more
    const int shift = bit - kSubBits;
    const int64_t sub = (us >> shift) - kSubBins; // 0 .. kSubBins-1
    return static_cast<size_t>(kExactBelow + (bit - (kSubBits + 1)) * kSubBins + sub);
}

// The value a bin stands for: its only value, or the middle of its range.
int64_t ValueOf(size_t bin) {
    const auto index = static_cast<int64_t>(bin);
    if (index < kExactBelow) {
        return index;
    }
    // Undoes BinOf: bin 3298 gives above = 1250, bit 12 and shift 2, so the range starts at 5000
    // and its middle, rounded down, is 5001.
    const int64_t above = index - kExactBelow;
    const int bit = static_cast<int>(above / kSubBins) + kSubBits + 1;
    const int shift = bit - kSubBits;
    const int64_t low = (kSubBins + above % kSubBins) << shift;
    return low + ((int64_t{1} << shift) - 1) / 2;
}

constexpr int kBarWidth = 40;

std::string Milliseconds(int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us) / 1000.0);
    return text;
}

} // namespace

RoundTripHistogram::RoundTripHistogram() : bins_(kBinCount, 0) {}

void RoundTripHistogram::Add(int64_t us) {
    // Clamping before anything else keeps the bin index in range and lets min and max follow the
    // same limits.
    us = std::clamp<int64_t>(us, 0, kLargest);
    ++bins_[BinOf(us)];
    // A count of 0 marks the first value, so count_ may only go up after both ends are set;
    // otherwise the initial 0 would stay as the minimum.
    min_ = count_ == 0 ? us : std::min(min_, us);
    max_ = count_ == 0 ? us : std::max(max_, us);
    ++count_;
}

int64_t RoundTripHistogram::Percentile(double p) const {
    if (count_ == 0) {
        return 0;
    }
    const auto n = static_cast<double>(count_);
    // With 10 values, p95 gives ceil(9.5) = rank 10. The lower clamp makes p = 0 ask for the first
    // value instead of rank 0.
    const auto rank = static_cast<uint64_t>(std::clamp(std::ceil(p / 100.0 * n), 1.0, n));
    uint64_t seen = 0;
    for (size_t bin = 0; bin < bins_.size(); ++bin) {
        seen += bins_[bin];
        if (seen >= rank) {
            // The ends are known exactly; a bin's middle may lie beyond them.
            return std::clamp(ValueOf(bin), min_, max_);
        }
    }
    return max_;
}

uint64_t RoundTripHistogram::CountIn(int64_t from, int64_t to) const {
    if (count_ == 0 || to <= from) {
        return 0;
    }
    uint64_t total = 0;
    const size_t first = BinOf(std::clamp<int64_t>(from, 0, kLargest));
    // The bin that holds the upper bound is visited too, because its representative value may
    // still lie below that bound.
    const size_t last = BinOf(std::clamp<int64_t>(to, 0, kLargest));
    for (size_t bin = first; bin <= last && bin < bins_.size(); ++bin) {
        const int64_t value = std::clamp(ValueOf(bin), min_, max_);
        if (value >= from && value < to) {
            total += bins_[bin];
        }
    }
    return total;
}

// An empty other returns early, so its placeholder minimum of 0 cannot replace a real one.
void RoundTripHistogram::Merge(const RoundTripHistogram& other) {
    if (other.count_ == 0) {
        return;
    }
    for (size_t i = 0; i < bins_.size(); ++i) {
        bins_[i] += other.bins_[i];
    }
    min_ = count_ == 0 ? other.min_ : std::min(min_, other.min_);
    max_ = count_ == 0 ? other.max_ : std::max(max_, other.max_);
    count_ += other.count_;
}

void ExchangeStatistics::Merge(const ExchangeStatistics& other) {
    count += other.count;
    ok += other.ok;
    timeouts += other.timeouts;
    errors += other.errors;
    expectationsFailed += other.expectationsFailed;
    missedPeriods += other.missedPeriods;
    scheduled = scheduled || other.scheduled;
    roundTrips.Merge(other.roundTrips);
}

void ExchangeStatistics::Add(int status, bool passed, int64_t roundTripUs) {
    ++count;
    if (status == StatusOk) {
        ++ok;
    } else if (status == StatusTimeout) {
        ++timeouts;
    } else {
        ++errors;
    }
    // A failed expectation counts only for an exchange that ended ok; time-outs and errors are
    // already counted as such.
    if (!passed && status == StatusOk) {
        ++expectationsFailed;
    }
    if (roundTripUs >= 0) {
        roundTrips.Add(roundTripUs);
    }
}

RoundTripBars BarsOf(const RoundTripHistogram& histogram) {
    RoundTripBars result;
    if (histogram.Count() == 0) {
        return result;
    }
    const int64_t low = histogram.Min();
    const int64_t span = histogram.Max() - low;
    // Equal round trips leave no span to divide, so they share one bar.
    const int bars = span == 0 ? 1 : kRoundTripBars;
    result.bars = bars;
    for (int bar = 0; bar <= bars; ++bar) {
        result.edgesUs[static_cast<size_t>(bar)] = low + span * bar / bars;
    }
    for (int bar = 0; bar < bars; ++bar) {
        // Bar b holds the values v with (v - low) * bars / (span + 1) == b.
        const int64_t from = low + ((span + 1) * bar + bars - 1) / bars;
        // Both bounds round up, so one bar ends where the next starts and no bin is counted twice.
        // With min 100 and max 125, bar 1 takes 103 to 105; the last bar ends at max + 1 and so
        // includes max.
        const int64_t to = low + ((span + 1) * (bar + 1) + bars - 1) / bars;
        result.counts[static_cast<size_t>(bar)] = histogram.CountIn(from, to);
    }
    return result;
}

std::string StatisticsText(const ExchangeStatistics& statistics) {
    std::string text = "exchanges: " + std::to_string(statistics.count) +
                       ", ok: " + std::to_string(statistics.ok) +
                       ", time-outs: " + std::to_string(statistics.timeouts) +
                       ", errors: " + std::to_string(statistics.errors);
    if (statistics.expectationsFailed > 0) {
        text += ", replies not as expected: " + std::to_string(statistics.expectationsFailed);
    }
    if (statistics.scheduled) {
        text += ", periods missed: " + std::to_string(statistics.missedPeriods);
    }
    text += "\n";
    const RoundTripHistogram& trips = statistics.roundTrips;
    if (trips.Count() == 0) {
        return text + "round trip: no replies\n";
    }
    text += "round trip (ms, " + std::to_string(trips.Count()) + " replies): min " +
            Milliseconds(trips.Min()) + "  median " + Milliseconds(trips.Percentile(50)) +
            "  p95 " + Milliseconds(trips.Percentile(95)) + "  p99 " +
            Milliseconds(trips.Percentile(99)) + "  max " + Milliseconds(trips.Max()) + "\n";
    const RoundTripBars bars = BarsOf(trips);
    // Only the bars in use are compared, and the floor of 1 keeps the division below defined.
    const uint64_t most = std::max<uint64_t>(
        1, *std::max_element(bars.counts.begin(), bars.counts.begin() + bars.bars));
    for (int bar = 0; bar < bars.bars; ++bar) {
        const auto at = static_cast<size_t>(bar);
        const uint64_t count = bars.counts[at];
        // Rounding up gives even a single round trip one mark: 1 of at most 1000 is (40 + 999) /
        // 1000 = 1, while an empty bar stays at 0.
        const auto width = static_cast<size_t>((count * kBarWidth + most - 1) / most);
        char row[96];
        std::snprintf(row, sizeof row, "  %9s - %9s ms | ", Milliseconds(bars.edgesUs[at]).c_str(),
                      Milliseconds(bars.edgesUs[at + 1]).c_str());
        text += row + std::string(width, '#') + " " + std::to_string(count) + "\n";
    }
    return text;
}
