// The round-trip statistics of the exchanges shown, kept up to date as they come: the same
// counting (AddToStatistics), percentiles and histogram bins (terminal/RoundTripStatistics) as
// vexal-send --stats, so both give the same numbers for the same exchanges.
#pragma once

#include "monitor/core/MonitorRecord.h"
#include "send/SendReport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kHistogramBars = kRoundTripBars;

struct StatisticsSummary {
    int count = 0;
    int ok = 0;
    int timeouts = 0;
    int errors = 0;
    int expectationsFailed = 0;
    std::size_t replies = 0; // exchanges with a round trip; the figures below only when > 0
    std::int64_t minUs = 0;
    std::int64_t medianUs = 0;
    std::int64_t p95Us = 0;
    std::int64_t p99Us = 0;
    std::int64_t maxUs = 0;
    int bars = 0; // 1 when every round trip is the same, else kHistogramBars
    std::array<std::size_t, kHistogramBars> histogram{};
    std::array<std::int64_t, kHistogramBars + 1> edgesUs{}; // bar i spans edges i to i+1
};

// The exchange as vexal-send's statistics count it: an exchange whose reply did not meet its
// expectation counts as ok with a failed expectation.
ExchangeResult ResultOfRecord(const MonitorRecord& record);

class LiveStatistics {
public:
    // Malformed lines are not exchanges: they are counted apart.
    void Add(const MonitorRecord& record);
    void Clear();
    int malformed() const { return malformed_; }
    StatisticsSummary Summary() const;
    // vexal-send's text of the same statistics.
    std::string Text() const;

private:
    RunStatistics run_;
    int malformed_ = 0;
};
