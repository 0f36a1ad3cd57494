/*
 * Turns JSON lines into compact records and records back into lines. ParseExchangeLine has
 * ReadFields check a line, intern its repeated texts in the caller's TextPool and pack the reply
 * into the record's one buffer; RecordLine looks the same texts up again to write the line. A
 * record holds only a shape number for those texts, so it must be read with the pool it was parsed
 * with. A line that ReadFields refuses is kept whole, so it can still be shown and written back
 * unchanged.
 */
#include "monitor/core/MonitorRecord.h"

#include "terminal/ExchangeLog.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>

// Searched in both directions by the two functions below. A source without a row here would be
// written as "log", and its name would not be recognised when read.
const SourceNameRow kSourceNames[5] = {
    {RecordSource::Log, "log"},          {RecordSource::Typed, "typed"},
    {RecordSource::Script, "script"},    {RecordSource::Poll, "poll"},
    {RecordSource::OwnPort, "own-port"},
};

std::string_view SourceName(RecordSource source) {
    for (const SourceNameRow& row : kSourceNames) {
        if (row.source == source) {
            return row.name;
        }
    }
    return "log";
}

// An unknown name leaves source as it was, so ReadFields keeps the record's default, Log.
bool SourceOfName(std::string_view name, RecordSource& source) {
    for (const SourceNameRow& row : kSourceNames) {
        if (row.name == name) {
            source = row.source;
            return true;
        }
    }
    return false;
}

// Makes id 0 the empty text and shape 0 the combination of four empty texts. A default record or a
// Shape with unset fields relies on this: without it, 0 would name whatever text came first.
TextPool::TextPool() {
    Intern({});
    InternShape({});
}

// The key is only a hash, so shapes that share it are told apart by comparing all four ids. With
// port and path 0, command 1 with expected 0 and command 0 with expected 1048576 both give the key
// 1048576.
std::uint32_t TextPool::InternShape(const Shape& shape) {
    const std::uint64_t key = (std::uint64_t{shape.port} * 0x9e3779b97f4a7c15ULL) ^
                              (std::uint64_t{shape.path} << 48) ^
                              (std::uint64_t{shape.command} << 20) ^ shape.expected;
    std::vector<std::uint32_t>& ids = shapeIds_[key];
    for (const std::uint32_t id : ids) {
        const Shape& known = shapes_[id];
        if (known.port == shape.port && known.path == shape.path &&
            known.command == shape.command && known.expected == shape.expected) {
            return id;
        }
    }
    // The id is the index the shape is about to take. Shapes are only appended, so an id stays
    // valid as long as the pool does.
    const auto id = static_cast<std::uint32_t>(shapes_.size());
    shapes_.push_back(shape);
    ids.push_back(id);
    return id;
}

// Two steps: the record's shape number gives the text id, and that gives the text. The reference
// points into a vector, so it must not be held across a later Intern, which may move the strings.
const std::string& TextPool::Port(const MonitorRecord& record) const {
    return Text(shapes_[record.shape].port);
}
const std::string& TextPool::Path(const MonitorRecord& record) const {
    return Text(shapes_[record.shape].path);
}
const std::string& TextPool::Command(const MonitorRecord& record) const {
    return Text(shapes_[record.shape].command);
}
const std::string& TextPool::Expected(const MonitorRecord& record) const {
    return Text(shapes_[record.shape].expected);
}

std::uint32_t TextPool::Intern(std::string_view text) {
    const std::string key(text);
    if (const auto found = ids_.find(key); found != ids_.end()) {
        return found->second;
    }
    const auto id = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(key);
    ids_.emplace(key, id);
    return id;
}

// For the text "1.25" and the bytes "1.25\r\n" only "\r\n" is stored after the text, and
// ReplyBytes returns all six characters. If the bytes do not begin with the text, both are stored
// in full. Neither argument may view this record's own buffer, because that is released before the
// copy.
void MonitorRecord::SetReply(std::string_view text, std::string_view bytes) {
    bytesFollowText_ = bytes.substr(0, text.size()) == text;
    const std::string_view stored = bytesFollowText_ ? bytes.substr(text.size()) : bytes;
    textSize_ = static_cast<std::uint32_t>(text.size());
    storedSize_ = static_cast<std::uint32_t>(stored.size());
    if (text.empty() && stored.empty()) {
        data_.reset();
        return;
    }
    data_ = std::make_unique_for_overwrite<char[]>(text.size() + stored.size());
    std::copy(text.begin(), text.end(), data_.get());
    std::copy(stored.begin(), stored.end(), data_.get() + text.size());
}

namespace {

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    // from_chars stops at the first character that does not belong to the number, so the
    // comparison with the end is what refuses a two-character field such as "7:".
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + count, value);
    return error == std::errc() && end == first + count;
}

// The civil date to days since 1970-01-01 (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969
    // with era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is
    // 0.
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

bool ReplyEndOfName(std::string_view name, int& end) {
    for (const ExchangeNameRow& row : kReplyEndNames) {
        if (row.name == name) {
            end = row.value;
            return true;
        }
    }
    return false;
}

bool HexBytes(std::string_view hex, std::string& bytes) {
    std::string compact;
    compact.reserve(hex.size());
    for (const char c : hex) {
        if (c != ' ') {
            compact.push_back(c);
        }
    }
    return HexToBytes(compact, bytes);
}

// The fields of an exchange log object (simdjson, with the fastest of its implementations this
// processor runs: a day of polling or a gigabyte of log is read at the speed of the disk, not
// of a tree of values); false when a field the log always writes is missing or of the wrong
// type, or the line holds more than the object.
bool ReadFields(std::string_view line, TextPool& pool, MonitorRecord& record) {
    // Kept per thread so its buffers are reused from line to line. The strings it hands out live
    // in those buffers until the next parse, so each one kept is copied into the pool or the
    // reply.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::object object;
    // The true lets simdjson copy the line into a padded buffer: it reads beyond the end of its
    // input, and a string_view promises no room there.
    if (parser.parse(line.data(), line.size(), true).get(object) != simdjson::SUCCESS) {
        return false;
    }
    TextPool::Shape shape;
    bool haveTime = false, haveCommand = false, haveReply = false, haveHex = false,
         haveStatus = false;
    std::string reply;
    std::string bytes;
    for (const auto [key, value] : object) {
        // Handled before the others because it is the one field read as a number. Null or a
        // missing field leaves -1, while any other value that is not an integer refuses the line.
        if (key == "round_trip_us") {
            if (!value.is_null()) {
                std::int64_t us = -1;
                if (value.get_int64().get(us) != simdjson::SUCCESS) {
                    return false;
                }
                record.roundTripUs = us < 0 ? -1 : us; // no reply byte, as the log writes null
            }
            continue;
        }
        std::string_view text;
        // With a value of another type, a required field fails the check after the loop and an
        // optional one is ignored. When a required key occurs twice, the later one decides.
        const bool isText = value.get_string().get(text) == simdjson::SUCCESS;
        if (key == "time") {
            haveTime = isText && ParseLogTime(text, record.timeMs);
        } else if (key == "command") {
            haveCommand = isText;
            shape.command = isText ? pool.Intern(text) : 0;
        } else if (key == "reply") {
            haveReply = isText;
            reply.assign(text);
        } else if (key == "reply_hex") {
            haveHex = isText && HexBytes(text, bytes);
        } else if (key == "status") {
            int status = 0;
            haveStatus = isText && ExchangeStatusOfName(text, status);
            record.status = static_cast<std::int16_t>(status);
        } else if (key == "port" && isText) {
            shape.port = pool.Intern(text);
        } else if (key == "path" && isText) {
            shape.path = pool.Intern(text);
        } else if (key == "expected" && isText) {
            shape.expected = pool.Intern(text);
        } else if (key == "ended_by" && isText) {
            int end = -1;
            if (ReplyEndOfName(text, end)) {
                record.replyEnd = static_cast<std::int8_t>(end);
            }
        } else if (key == "source" && isText) {
            SourceOfName(text, record.source);
        }
    }
    if (!haveTime || !haveCommand || !haveReply || !haveHex || !haveStatus) {
        return false;
    }
    // Keys may come in any order, so the shape is complete only after the loop.
    record.shape = pool.InternShape(shape);
    record.SetReply(reply, bytes);
    return true;
}

} // namespace

bool ParseLogTime(std::string_view text, std::int64_t& ms) {
    // YYYY-MM-DDTHH:MM:SS.mmm+HH:MM
    if (text.size() != 29 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' ||
        (text[23] != '+' && text[23] != '-') || text[26] != ':') {
        return false;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, milli = 0, oh = 0, om = 0;
    if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d) ||
        !Digits(text, 11, 2, h) || !Digits(text, 14, 2, mi) || !Digits(text, 17, 2, s) ||
        !Digits(text, 20, 3, milli) || !Digits(text, 24, 2, oh) || !Digits(text, 27, 2, om)) {
        return false;
    }
    // Times a clock of this system can hold (nanoseconds since 1970 in 64 bits end in 2262),
    // offsets as the log writes them.
    if (y < 1970 || y > 2261 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
        s > 60 || oh > 23 || om > 59) {
        return false;
    }
    // The offset is subtracted to reach UTC: 2026-12-18T23:40:01.250+01:00 is day 20805 at
    // 22:40:01, which gives 1797633601250.
    const std::int64_t offset = (oh * 60 + om) * 60 * (text[23] == '-' ? -1 : 1);
    const std::int64_t seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
    ms = seconds * 1000 + milli;
    return true;
}

std::string LocalTimeText(std::int64_t ms) {
    std::int64_t seconds = ms / 1000;
    int milli = static_cast<int>(ms % 1000);
    // Division truncates toward zero, so a time before 1970 needs a borrow: -1 ms becomes second
    // -1 with 999 ms.
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%03d", milli);
    return std::string(stamp) + tail;
}

MonitorRecord ParseExchangeLine(std::string_view line, TextPool& pool,
                                std::int64_t fallbackTimeMs) {
    MonitorRecord record;
    if (!ReadFields(line, pool, record)) {
        // ReadFields may have filled some fields before it failed, so the record starts afresh and
        // nothing of a half-read line remains.
        record = MonitorRecord{};
        record.malformed = true;
        record.timeMs = fallbackTimeMs;
        record.status = 0;
        record.SetReply(line, {});
    }
    return record;
}

std::string RecordLine(const MonitorRecord& record, const TextPool& pool) {
    // Only the line itself was kept, so it goes out as it came, with its newline restored.
    if (record.malformed) {
        return std::string(record.ReplyText()) + "\n";
    }
    nlohmann::ordered_json line;
    line["time"] = FormatLogTime(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(record.timeMs)));
    line["port"] = pool.Port(record);
    line["path"] = pool.Path(record);
    line["command"] = pool.Command(record);
    line["reply"] = std::string(record.ReplyText());
    line["reply_hex"] = BytesToHex(record.ReplyBytes(), " ");
    line["status"] = ExchangeStatusName(record.status);
    if (record.roundTripUs >= 0) {
        line["round_trip_us"] = record.roundTripUs;
    } else {
        line["round_trip_us"] = nullptr;
    }
    // Null reads back as -1, because ReadFields takes "ended_by" only when it is a string.
    if (const std::string_view ended = ReplyEndName(record.replyEnd); ended.empty()) {
        line["ended_by"] = nullptr;
    } else {
        line["ended_by"] = ended;
    }
    // Leaving out an empty expectation, and below the source Log, loses nothing: ReadFields gives
    // the same values when the keys are absent.
    if (!pool.Expected(record).empty()) {
        line["expected"] = pool.Expected(record);
    }
    if (record.source != RecordSource::Log) {
        line["source"] = SourceName(record.source);
    }
    // Without the replace handler, dump throws on text that is not valid UTF-8. Such bytes become
    // the replacement character in "reply", while "reply_hex" still holds them exactly. The indent
    // of -1 keeps the object on one line.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
