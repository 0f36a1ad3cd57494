// The statistics of a series of exchanges, as vexal-send --stats prints them and vexal-monitor
// shows them live: counts by outcome and the round trips (write to the reply's last byte) in a
// log-linear histogram of fixed size, so a run of a billion exchanges keeps the memory of ten.
// Standard C++ only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Round trips in microseconds. Values below 2048 are kept exactly; above, each power of two is
// cut into 1024 equal bins, so a percentile is within 0.1 % of the exact one (the bin's middle
// is reported: within 0.05 %). Min and max are exact. About 250 KiB, whatever the count.
class RoundTripHistogram {
public:
    RoundTripHistogram();
    void Add(int64_t us); // a negative value counts as 0; values above ~12 days as that
    uint64_t Count() const { return count_; }
    int64_t Min() const { return min_; } // 0 when empty
    int64_t Max() const { return max_; } // 0 when empty
    // The nearest-rank percentile (p from 0 to 100): the smallest value with at least p % of
    // the values at or below it, as its bin gives it. 0 when empty.
    int64_t Percentile(double p) const;
    // How many values fall in [from, to), by the value each bin stands for.
    uint64_t CountIn(int64_t from, int64_t to) const;
    // Adds every value of other (the round trips of another port of the same run).
    void Merge(const RoundTripHistogram& other);

private:
    std::vector<uint64_t> bins_;
    uint64_t count_ = 0;
    int64_t min_ = 0;
    int64_t max_ = 0;
};

// The outcome counts and round trips of a run. status is a ResponseStatus; passed whether the
// exchange met its expectation; roundTripUs negative without a reply byte.
struct ExchangeStatistics {
    uint64_t count = 0;
    uint64_t ok = 0;
    uint64_t timeouts = 0;
    uint64_t errors = 0; // no data, overflow, communication errors, aborted
    uint64_t expectationsFailed = 0;
    // Exchanges on a fixed schedule (vexal-send --period) that could not start at their time.
    uint64_t missedPeriods = 0;
    bool scheduled = false; // a schedule was kept: the text names the missed periods
    RoundTripHistogram roundTrips;

    void Add(int status, bool passed, int64_t roundTripUs);
    // Adds the counts and round trips of other.
    void Merge(const ExchangeStatistics& other);
};

// The ten bars of the text's histogram between min and max (one when every round trip is the
// same): bar i holds the round trips from edgesUs[i] on, the last one up to max.
inline constexpr int kRoundTripBars = 10;
struct RoundTripBars {
    int bars = 0; // 0 without round trips
    std::array<uint64_t, kRoundTripBars> counts{};
    std::array<int64_t, kRoundTripBars + 1> edgesUs{}; // as printed: bar i spans i to i+1
};
RoundTripBars BarsOf(const RoundTripHistogram& histogram);

// The text of vexal-send --stats: the counts, min / median / p95 / p99 / max round trip in
// milliseconds, and a histogram of ten bars between min and max.
std::string StatisticsText(const ExchangeStatistics& statistics);
