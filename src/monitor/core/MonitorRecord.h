// One exchange as the monitor holds it: read from a line of an exchange log or from a push of
// the running Vexal's subscription (the same JSON fields), or made by the monitor's own port.
// Kept small, because a day of polling holds close to a million of them: the repeated texts
// (port, path, command, expectation) are numbers into a pool, the reply text and its bytes
// share one buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Where an exchange came from.
enum class RecordSource : std::uint8_t { Log, Typed, Script, Poll, OwnPort };

struct SourceNameRow {
    RecordSource source;
    std::string_view name;
};
// "typed", "script" and "poll" are the subscription's names; a log line carries none.
extern const SourceNameRow kSourceNames[5];
std::string_view SourceName(RecordSource source);
bool SourceOfName(std::string_view name, RecordSource& source);

struct MonitorRecord;

// The texts that repeat from exchange to exchange, each held once, and the few combinations of
// port, path, command and expectation a log holds, each a number of its own.
class TextPool {
public:
    TextPool();
    std::uint32_t Intern(std::string_view text);
    const std::string& Text(std::uint32_t id) const { return texts_[id]; }

    struct Shape {
        std::uint32_t port = 0;
        std::uint32_t path = 0;
        std::uint32_t command = 0;
        std::uint32_t expected = 0;
    };
    std::uint32_t InternShape(const Shape& shape);
    const std::string& Port(const MonitorRecord& record) const;
    const std::string& Path(const MonitorRecord& record) const;
    const std::string& Command(const MonitorRecord& record) const;
    const std::string& Expected(const MonitorRecord& record) const;

private:
    std::vector<std::string> texts_;
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<Shape> shapes_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> shapeIds_; // by a hash
};

struct MonitorRecord {
    std::int64_t timeMs = 0;       // when the frame was written, milliseconds since the epoch
    std::int64_t roundTripUs = -1; // -1 without a reply byte
    std::uint32_t shape = 0;       // port, path, command (UTF-8 as logged), expectation: TextPool
    std::int16_t status = 0;       // ResponseStatus or kExchangeExpectFailed
    std::int8_t replyEnd = -1;     // ReadEnd, -1 when no read ended the reply
    RecordSource source = RecordSource::Log;
    bool malformed = false; // the reply text then holds the line as read

    MonitorRecord() = default;
    MonitorRecord(MonitorRecord&&) noexcept = default;
    MonitorRecord& operator=(MonitorRecord&&) noexcept = default;

    std::string_view ReplyText() const { return {data_.get(), textSize_}; }
    std::string_view ReplyBytes() const {
        return bytesFollowText_ ? std::string_view(data_.get(), textSize_ + storedSize_)
                                : std::string_view(data_.get() + textSize_, storedSize_);
    }
    void SetReply(std::string_view text, std::string_view bytes);

private:
    // The text, then the bytes; when the bytes begin with the text (a reply without control
    // bytes: the text and its delimiter), only what follows the text is kept after it.
    std::unique_ptr<char[]> data_;
    std::uint32_t textSize_ = 0;
    std::uint32_t storedSize_ = 0;
    bool bytesFollowText_ = false;
};

// Reads one exchange log line (or a subscription push: the same object with "kind" and
// "source"). A line that is not such an object gives a record marked malformed that keeps the
// line, its time taken from the previous record (fallbackTimeMs) so the table stays in order.
MonitorRecord ParseExchangeLine(std::string_view line, TextPool& pool, std::int64_t fallbackTimeMs);

// "2026-12-18T23:40:01.250+01:00" (as the exchange log writes it) to milliseconds since the
// epoch; false for any other form.
bool ParseLogTime(std::string_view text, std::int64_t& ms);
// Local time with milliseconds: "2026-12-18 23:40:01.250".
std::string LocalTimeText(std::int64_t ms);

// The line the exchange log would hold for the record (used for the JSON lines export).
std::string RecordLine(const MonitorRecord& record, const TextPool& pool);
