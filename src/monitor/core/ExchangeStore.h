// Every exchange the monitor holds, in the order they came, with what is derived from them as
// they come: the statistics of all of them, the plot's series (the round trip and the values of
// the replies), and the rows a filter lets through.
#pragma once

#include "monitor/core/LiveStatistics.h"
#include "monitor/core/MonitorRecord.h"
#include "monitor/core/PlotSeries.h"
#include "monitor/core/ValueExtractor.h"
#include "terminal/ReplyPattern.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kRoundTripSeriesName = "round trip (ms)";

class ExchangeStore {
public:
    ExchangeStore();
    // Adds the record; its index.
    std::size_t Add(MonitorRecord record);
    // Adds the record of a log line or push; a line of the monitor's own port is marked so.
    std::size_t AddLine(std::string_view line, bool ownPort = false);
    void Clear();
    std::size_t size() const { return records_.size(); }
    const MonitorRecord& record(std::size_t i) const { return records_[i]; }
    const TextPool& pool() const { return pool_; }
    LiveStatistics& statistics() { return statistics_; }

    // Series 0 is the round trip; then one per value of the extractor.
    const std::vector<PlotSeries>& series() const { return series_; }
    // A new expression (empty: every number) takes the values of every record held again.
    bool SetValueExpression(std::string_view expression, std::string& error);
    const ValueExtractor& extractor() const { return extractor_; }

private:
    void AddValues(const MonitorRecord& record);
    TextPool pool_;
    std::deque<MonitorRecord> records_; // grows by blocks: no copy, no spare half
    LiveStatistics statistics_;
    ValueExtractor extractor_;
    std::vector<PlotSeries> series_;
};

// Which rows the table shows: a text (plain, any case; or a regular expression) found in the
// command or the reply, and a set of statuses.
class RowFilter {
public:
    enum class StatusChoice {
        All,
        Ok,
        NotOk,
        Timeout,
        NoData,
        Overflow,
        CommError,
        Aborted,
        ExpectFailed,
        Malformed,
    };
    // False with the reason for a malformed expression; the filter then stays as it was.
    bool SetText(std::string_view text, bool regex, std::string& error);
    void SetStatus(StatusChoice choice) { status_ = choice; }
    // Whether every row passes.
    bool PassesAll() const { return text_.empty() && status_ == StatusChoice::All; }
    bool Passes(const MonitorRecord& record, const TextPool& pool) const;

private:
    bool StatusPasses(const MonitorRecord& record) const;
    std::string text_; // plain text in lower case
    bool regex_ = false;
    ReplyPattern pattern_;
    StatusChoice status_ = StatusChoice::All;
};

// 16 bytes a row: the offset, the bytes in hex, the printable ones as text ("." for the rest).
// "00000000  54 3d 32 33 2e 34 31 20  56 3d 33 2e 32 39 37 20  |T=23.41 V=3.297 |"
std::string HexDumpText(std::string_view bytes);
