#include "terminal/RoundTripStatistics.h"

#include "terminal/Framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The exact nearest-rank percentile of sorted values: the smallest value with at least p % of
// the values at or below it.
int64_t ExactPercentile(const std::vector<int64_t>& sorted, double p) {
    const auto n = static_cast<double>(sorted.size());
    const double rank = std::ceil(p / 100.0 * n);
    return sorted[static_cast<size_t>(std::clamp(rank, 1.0, n)) - 1];
}

} // namespace

// Over round trips from 1 us to 10 s (log-uniform, as a mix of fast replies and time-outs
// gives them), every percentile is within 0.1 % of the exact nearest-rank one, and the ends
// are exact.
TEST(RoundTripHistogram, PercentilesWithinATenthOfAPercent) {
    std::mt19937_64 random(20270105);
    std::uniform_real_distribution<double> exponent(0.0, 7.0);
    for (const size_t n : {1u, 2u, 7u, 1000u, 200000u}) {
        RoundTripHistogram histogram;
        std::vector<int64_t> values;
        for (size_t i = 0; i < n; ++i) {
            const auto us = static_cast<int64_t>(std::pow(10.0, exponent(random)));
            values.push_back(us);
            histogram.Add(us);
        }
        std::sort(values.begin(), values.end());
        EXPECT_EQ(histogram.Count(), n);
        EXPECT_EQ(histogram.Min(), values.front());
        EXPECT_EQ(histogram.Max(), values.back());
        for (const double p : {0.0, 1.0, 25.0, 50.0, 90.0, 95.0, 99.0, 99.9, 100.0}) {
            const int64_t exact = ExactPercentile(values, p);
            const int64_t binned = histogram.Percentile(p);
            EXPECT_LE(std::abs(static_cast<double>(binned - exact)), exact * 0.001)
                << "n " << n << ", p" << p << ": " << binned << " against " << exact;
        }
        EXPECT_EQ(histogram.CountIn(values.front(), values.back() + 1), n);
    }
    // Below 2048 us every value is its own.
    RoundTripHistogram small;
    for (int64_t us = 0; us < 2048; ++us) {
        small.Add(us);
    }
    EXPECT_EQ(small.Percentile(50), 1023);
    EXPECT_EQ(small.CountIn(100, 200), 100u);
    // Nearest rank: p95 of ten values is the tenth, p0 the first.
    RoundTripHistogram tens;
    for (int64_t us = 10; us <= 100; us += 10) {
        tens.Add(us);
    }
    EXPECT_EQ(tens.Percentile(50), 50);
    EXPECT_EQ(tens.Percentile(90), 90);
    EXPECT_EQ(tens.Percentile(95), 100);
    EXPECT_EQ(tens.Percentile(0), 10);
    RoundTripHistogram one;
    one.Add(7);
    EXPECT_EQ(one.Percentile(99), 7);
    EXPECT_EQ(RoundTripHistogram().Percentile(50), 0);
}

TEST(ExchangeStatistics, CountsByOutcomeAndTheMissedPeriods) {
    ExchangeStatistics statistics;
    statistics.Add(StatusOk, true, 100);
    statistics.Add(StatusOk, false, 300);
    statistics.Add(StatusTimeout, false, -1);
    statistics.Add(StatusNoData, false, 50);
    statistics.Add(StatusAborted, false, -1);
    EXPECT_EQ(statistics.count, 5u);
    EXPECT_EQ(statistics.ok, 2u);
    EXPECT_EQ(statistics.timeouts, 1u);
    EXPECT_EQ(statistics.errors, 2u);
    EXPECT_EQ(statistics.expectationsFailed, 1u);
    EXPECT_EQ(statistics.roundTrips.Count(), 3u);
    std::string text = StatisticsText(statistics);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "exchanges: 5, ok: 2, time-outs: 1, errors: 2, replies not as expected: 1");
    statistics.scheduled = true;
    statistics.missedPeriods = 4;
    text = StatisticsText(statistics);
    EXPECT_EQ(text.substr(0, text.find('\n')), "exchanges: 5, ok: 2, time-outs: 1, errors: 2, "
                                               "replies not as expected: 1, periods missed: 4");
    EXPECT_NE(text.find("min 0.050  median 0.100  p95 0.300  p99 0.300  max 0.300\n"),
              std::string::npos)
        << text;
}

// The statistics of all ports of a run are those of every exchange of every port.
TEST(ExchangeStatistics, MergedPortsCountAsOneRun) {
    ExchangeStatistics first;
    ExchangeStatistics second;
    ExchangeStatistics together;
    const int64_t firstTrips[] = {400, 90000, 3};
    const int64_t secondTrips[] = {7, 5000};
    for (const int64_t us : firstTrips) {
        first.Add(StatusOk, true, us);
        together.Add(StatusOk, true, us);
    }
    for (const int64_t us : secondTrips) {
        second.Add(StatusOk, false, us);
        together.Add(StatusOk, false, us);
    }
    second.Add(StatusTimeout, false, -1);
    together.Add(StatusTimeout, false, -1);
    ExchangeStatistics all;
    all.Merge(ExchangeStatistics{});
    all.Merge(first);
    all.Merge(second);
    EXPECT_EQ(StatisticsText(all), StatisticsText(together));
    EXPECT_EQ(all.roundTrips.Min(), 3);
    EXPECT_EQ(all.roundTrips.Max(), 90000);
}
