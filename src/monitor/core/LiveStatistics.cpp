/*
 * Counts records with the shared run statistics and copies the result into a plain summary on
 * request. Add sorts out malformed lines and passes the rest through ResultOfRecord into run_;
 * Summary and Text both read run_, so they agree.
 */
#include "monitor/core/LiveStatistics.h"

#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"

ExchangeResult ResultOfRecord(const MonitorRecord& record) {
    ExchangeResult result;
    result.status = record.status;
    // A failed expectation has a status of its own in the record, but the shared counting wants it
    // as two facts: ok, and not passed.
    if (record.status == kExchangeExpectFailed) {
        result.status = StatusOk;
        result.passed = false;
    }
    result.roundTripUs = record.roundTripUs;
    return result;
}

void LiveStatistics::Add(const MonitorRecord& record) {
    if (record.malformed) {
        ++malformed_;
        return;
    }
    AddToStatistics(run_, ResultOfRecord(record));
}

void LiveStatistics::Clear() {
    run_ = RunStatistics{};
    malformed_ = 0;
}

StatisticsSummary LiveStatistics::Summary() const {
    StatisticsSummary summary;
    summary.count = static_cast<int>(run_.count);
    summary.ok = static_cast<int>(run_.ok);
    summary.timeouts = static_cast<int>(run_.timeouts);
    summary.errors = static_cast<int>(run_.errors);
    summary.expectationsFailed = static_cast<int>(run_.expectationsFailed);
    const RoundTripHistogram& trips = run_.roundTrips;
    summary.replies = trips.Count();
    // With no round trips the times and the bar count stay 0, which tells the panel to draw no
    // histogram.
    if (trips.Count() == 0) {
        return summary;
    }
    summary.minUs = trips.Min();
    summary.medianUs = trips.Percentile(50);
    summary.p95Us = trips.Percentile(95);
    summary.p99Us = trips.Percentile(99);
    summary.maxUs = trips.Max();
    // The bars of vexal-send's histogram: ten between min and max, one when all are equal.
    const RoundTripBars bars = BarsOf(trips);
    summary.bars = bars.bars;
    summary.edgesUs = bars.edgesUs;
    // Only the bars in use are copied; the rest of the array stays 0.
    for (int bar = 0; bar < bars.bars; ++bar) {
        summary.histogram[static_cast<std::size_t>(bar)] =
            bars.counts[static_cast<std::size_t>(bar)];
    }
    return summary;
}

std::string LiveStatistics::Text() const {
    return StatisticsText(run_);
}
