#include "monitor/core/LiveStatistics.h"

#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"

#include <algorithm>

ExchangeResult ResultOfRecord(const MonitorRecord& record) {
    ExchangeResult result;
    result.status = record.status;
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
    sorted_ = 0;
    malformed_ = 0;
}

void LiveStatistics::Sort() {
    auto& values = run_.roundTripsUs;
    if (sorted_ == values.size()) {
        return;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(sorted_);
    std::sort(middle, values.end());
    std::inplace_merge(values.begin(), middle, values.end());
    sorted_ = values.size();
}

StatisticsSummary LiveStatistics::Summary() {
    Sort();
    StatisticsSummary summary;
    summary.count = run_.count;
    summary.ok = run_.ok;
    summary.timeouts = run_.timeouts;
    summary.errors = run_.errors;
    summary.expectationsFailed = run_.expectationsFailed;
    const auto& sorted = run_.roundTripsUs;
    summary.replies = sorted.size();
    if (sorted.empty()) {
        return summary;
    }
    summary.minUs = sorted.front();
    summary.medianUs = Percentile(sorted, 50);
    summary.p95Us = Percentile(sorted, 95);
    summary.p99Us = Percentile(sorted, 99);
    summary.maxUs = sorted.back();
    // The bars of vexal-send's histogram: ten between min and max, one when all are equal.
    const std::int64_t low = summary.minUs;
    const std::int64_t span = summary.maxUs - low;
    summary.bars = span == 0 ? 1 : kHistogramBars;
    for (int bar = 0; bar <= summary.bars; ++bar) {
        summary.edgesUs[static_cast<std::size_t>(bar)] = low + span * bar / summary.bars;
    }
    for (const std::int64_t us : sorted) {
        const std::int64_t bar = span == 0 ? 0 : (us - low) * summary.bars / (span + 1);
        ++summary.histogram[static_cast<std::size_t>(bar)];
    }
    return summary;
}

std::string LiveStatistics::Text() {
    Sort();
    return StatisticsText(run_);
}
