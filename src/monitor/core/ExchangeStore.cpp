/*
 * Takes exchanges in as records and derives statistics and plot series from each one on arrival,
 * then offers a row filter and a hex dump for showing them. AddLine parses a line and goes through
 * Add, which feeds the statistics and AddValues before it stores the record. Changing the value
 * expression replays the stored records through AddValues alone, so the statistics are not counted
 * twice. RowFilter reads records and the text pool but changes neither.
 */
#include "monitor/core/ExchangeStore.h"

#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"

#include <cmath>
#include <cstdio>

namespace {

PlotSeries NamedSeries(std::string name) {
    PlotSeries series;
    series.name = std::move(name);
    return series;
}

} // namespace

ExchangeStore::ExchangeStore() {
    series_.push_back(NamedSeries(kRoundTripSeriesName));
}

// Series 0 takes the round trip, series i + 1 the extractor's value i. A negative round trip adds
// no point. Times go in as seconds and round trips as milliseconds: timeMs 2500 and roundTripUs
// 1500 give the point (2.5, 1.5).
void ExchangeStore::AddValues(const MonitorRecord& record) {
    if (record.malformed) {
        return;
    }
    const double seconds = static_cast<double>(record.timeMs) / 1000.0;
    if (record.roundTripUs >= 0) {
        series_[0].Add(seconds,
                       static_cast<float>(static_cast<double>(record.roundTripUs) / 1000.0));
    }
    // A reply that failed its expectation is still a whole reply, so its values are plotted; other
    // statuses give none.
    if (record.status != StatusOk && record.status != kExchangeExpectFailed) {
        return;
    }
    const std::vector<double> values = extractor_.Extract(record.ReplyText());
    // Extract may have brought new names, so the missing series are made after it. With only the
    // round trip held, size() - 1 is 0 and the first name is taken. The loop below relies on there
    // being a series for each value returned.
    while (series_.size() < extractor_.names().size() + 1) {
        series_.push_back(NamedSeries(extractor_.names()[series_.size() - 1]));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // NaN marks a value this reply lacks; its series gets no point, so series can differ in
        // length.
        if (!std::isnan(values[i])) {
            series_[i + 1].Add(seconds, static_cast<float>(values[i]));
        }
    }
}

// The record is moved into the deque last, because the statistics and the series still read it.
std::size_t ExchangeStore::Add(MonitorRecord record) {
    statistics_.Add(record);
    AddValues(record);
    records_.push_back(std::move(record));
    return records_.size() - 1;
}

std::size_t ExchangeStore::AddLine(std::string_view line, bool ownPort) {
    const std::int64_t previous = records_.empty() ? 0 : records_.back().timeMs;
    MonitorRecord record = ParseExchangeLine(line, pool_, previous);
    if (ownPort && !record.malformed) {
        record.source = RecordSource::OwnPort;
    }
    return Add(std::move(record));
}

void ExchangeStore::Clear() {
    // Swapping with an empty deque lets the temporary free the old records at once.
    std::deque<MonitorRecord>().swap(records_);
    statistics_.Clear();
    series_.resize(1);
    series_[0] = NamedSeries(kRoundTripSeriesName);
    std::string ignored;
    // The copy keeps the argument independent of the extractor being reset. The expression is the
    // one already in use, so the result is not looked at.
    extractor_.SetExpression(std::string(extractor_.expression()), ignored);
}

// The expression is tried on a local extractor first, so a refused one leaves the extractor and
// all series as they were. On success the series are emptied before the replay, or every point
// would be there twice.
bool ExchangeStore::SetValueExpression(std::string_view expression, std::string& error) {
    ValueExtractor extractor;
    if (!extractor.SetExpression(expression, error)) {
        return false;
    }
    extractor_ = std::move(extractor);
    series_.resize(1);
    series_[0] = NamedSeries(kRoundTripSeriesName);
    for (const MonitorRecord& record : records_) {
        AddValues(record);
    }
    // The round trip went in again too; it is the same series as before.
    return true;
}

namespace {

// Folds ASCII letters only, whatever the locale; the bytes of other characters stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text is folded here, so the needle must be in lower case already, as SetText stores it.
// In "OK T=1" the needle "t=" is found at 3.
bool HoldsFolded(std::string_view text, std::string_view lowerNeedle) {
    if (lowerNeedle.size() > text.size()) {
        return false;
    }
    for (std::size_t at = 0; at + lowerNeedle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < lowerNeedle.size() && Lower(text[at + i]) == lowerNeedle[i]) {
            ++i;
        }
        if (i == lowerNeedle.size()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool RowFilter::SetText(std::string_view text, bool regex, std::string& error) {
    // An empty expression is not compiled: Passes returns on an empty text before it would reach
    // the old pattern.
    if (regex && !text.empty()) {
        ReplyPattern pattern;
        if (!pattern.Compile(text, error)) {
            return false;
        }
        pattern_ = std::move(pattern);
    }
    text_.clear();
    for (const char c : text) {
        // An expression keeps its case, since lowering would turn \D into \d and change its
        // meaning.
        text_.push_back(regex ? c : Lower(c));
    }
    regex_ = regex;
    return true;
}

bool RowFilter::StatusPasses(const MonitorRecord& record) const {
    // A malformed line is judged before its status is read; it counts as not ok.
    if (record.malformed) {
        return status_ == StatusChoice::All || status_ == StatusChoice::Malformed ||
               status_ == StatusChoice::NotOk;
    }
    switch (status_) {
    case StatusChoice::All:
        return true;
    case StatusChoice::Ok:
        return record.status == StatusOk;
    case StatusChoice::NotOk:
        // This includes failed expectations, although the statistics count those as ok.
        return record.status != StatusOk;
    case StatusChoice::Timeout:
        return record.status == StatusTimeout;
    case StatusChoice::NoData:
        return record.status == StatusNoData;
    case StatusChoice::Overflow:
        return record.status == StatusOverflow;
    case StatusChoice::CommError:
        // This choice and Aborted go by the name from ExchangeStatusName, so renaming a status
        // there would stop them matching.
        return ExchangeStatusName(record.status) == "comm-error";
    case StatusChoice::Aborted:
        return ExchangeStatusName(record.status) == "aborted";
    case StatusChoice::ExpectFailed:
        return record.status == kExchangeExpectFailed;
    case StatusChoice::Malformed:
        return false;
    }
    return true;
}

bool RowFilter::Passes(const MonitorRecord& record, const TextPool& pool) const {
    if (!StatusPasses(record)) {
        return false;
    }
    if (text_.empty()) {
        return true;
    }
    const std::string& command = pool.Command(record);
    if (regex_) {
        // Command and reply are searched apart, so no match can span both. Any result other than
        // Match counts as not found.
        return pattern_.Search(command) == ReplyPattern::Result::Match ||
               pattern_.Search(record.ReplyText()) == ReplyPattern::Result::Match;
    }
    return HoldsFolded(command, text_) || HoldsFolded(record.ReplyText(), text_);
}

std::string HexDumpText(std::string_view bytes) {
    std::string text;
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        // A row takes 58 characters up to the text column, or 66 with a 16-digit offset, so 96
        // leaves room.
        char line[96];
        int at = std::snprintf(line, sizeof line, "%08zx ", row);
        std::string ascii;
        for (std::size_t i = 0; i < 16; ++i) {
            if (i == 8) {
                line[at++] = ' ';
            }
            if (row + i < bytes.size()) {
                // Unsigned, or bytes from 0x80 up would be widened as negative numbers and print
                // with leading f digits.
                const auto byte = static_cast<unsigned char>(bytes[row + i]);
                at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), " %02x",
                                    byte);
                ascii.push_back(byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.');
            } else {
                // Blanks as wide as a byte keep the text column of a short last row in line with
                // the rows above.
                at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "   ");
            }
        }
        text.append(line, static_cast<std::size_t>(at));
        text += "  |" + ascii + "|\n";
    }
    return text;
}
