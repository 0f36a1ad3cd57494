#include "monitor/core/MonitorRecord.h"

#include "terminal/ExchangeLog.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <ctime>

const SourceNameRow kSourceNames[5] = {
    {ExchangeSource::Log, "log"},          {ExchangeSource::Typed, "typed"},
    {ExchangeSource::Script, "script"},    {ExchangeSource::Poll, "poll"},
    {ExchangeSource::OwnPort, "own-port"},
};

std::string_view SourceName(ExchangeSource source) {
    for (const SourceNameRow& row : kSourceNames) {
        if (row.source == source) {
            return row.name;
        }
    }
    return "log";
}

bool SourceOfName(std::string_view name, ExchangeSource& source) {
    for (const SourceNameRow& row : kSourceNames) {
        if (row.name == name) {
            source = row.source;
            return true;
        }
    }
    return false;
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

void MonitorRecord::SetReply(std::string_view text, std::string_view bytes) {
    replyAndBytes.reserve(text.size() + bytes.size());
    replyAndBytes.assign(text);
    replyAndBytes.append(bytes);
    replyAndBytes.shrink_to_fit();
    replyTextSize = static_cast<std::uint32_t>(text.size());
}

namespace {

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + count, value);
    return error == std::errc() && end == first + count;
}

// The civil date to days since 1970-01-01 (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

const std::string* StringField(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return nullptr;
    }
    return found->get_ptr<const std::string*>();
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

// The fields of an exchange log object; false when one the log always writes is missing or of
// the wrong type.
bool ReadFields(const nlohmann::json& object, TextPool& pool, MonitorRecord& record) {
    const std::string* time = StringField(object, "time");
    const std::string* command = StringField(object, "command");
    const std::string* reply = StringField(object, "reply");
    const std::string* hex = StringField(object, "reply_hex");
    const std::string* status = StringField(object, "status");
    if (time == nullptr || command == nullptr || reply == nullptr || hex == nullptr ||
        status == nullptr || !ParseLogTime(*time, record.timeMs)) {
        return false;
    }
    int statusValue = 0;
    if (!ExchangeStatusOfName(*status, statusValue)) {
        return false;
    }
    record.status = static_cast<std::int16_t>(statusValue);
    std::string compact;
    compact.reserve(hex->size());
    for (const char c : *hex) {
        if (c != ' ') {
            compact.push_back(c);
        }
    }
    std::string bytes;
    if (!HexToBytes(compact, bytes)) {
        return false;
    }
    record.SetReply(*reply, bytes);
    record.command = pool.Intern(*command);
    if (const std::string* port = StringField(object, "port")) {
        record.port = pool.Intern(*port);
    }
    if (const std::string* path = StringField(object, "path")) {
        record.path = pool.Intern(*path);
    }
    if (const std::string* expected = StringField(object, "expected")) {
        record.expected = pool.Intern(*expected);
    }
    if (const auto rtt = object.find("round_trip_us");
        rtt != object.end() && rtt->is_number_integer()) {
        record.roundTripUs = rtt->get<std::int64_t>();
    }
    if (const std::string* ended = StringField(object, "ended_by")) {
        int end = -1;
        if (ReplyEndOfName(*ended, end)) {
            record.replyEnd = static_cast<std::int8_t>(end);
        }
    }
    if (const std::string* source = StringField(object, "source")) {
        SourceOfName(*source, record.source);
    }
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
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || om > 59) {
        return false;
    }
    const std::int64_t offset = (oh * 60 + om) * 60 * (text[23] == '-' ? -1 : 1);
    const std::int64_t seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
    ms = seconds * 1000 + milli;
    return true;
}

std::string LocalTimeText(std::int64_t ms) {
    std::int64_t seconds = ms / 1000;
    int milli = static_cast<int>(ms % 1000);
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
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object() || !ReadFields(object, pool, record)) {
        record = MonitorRecord{};
        record.malformed = true;
        record.timeMs = fallbackTimeMs;
        record.status = 0;
        record.SetReply(line, {});
    }
    return record;
}

std::string RecordLine(const MonitorRecord& record, const TextPool& pool) {
    if (record.malformed) {
        return std::string(record.ReplyText()) + "\n";
    }
    nlohmann::ordered_json line;
    line["time"] = FormatLogTime(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(record.timeMs)));
    line["port"] = pool.Text(record.port);
    line["path"] = pool.Text(record.path);
    line["command"] = pool.Text(record.command);
    line["reply"] = std::string(record.ReplyText());
    line["reply_hex"] = BytesToHex(record.ReplyBytes(), " ");
    line["status"] = ExchangeStatusName(record.status);
    if (record.roundTripUs >= 0) {
        line["round_trip_us"] = record.roundTripUs;
    } else {
        line["round_trip_us"] = nullptr;
    }
    if (const std::string_view ended = ReplyEndName(record.replyEnd); ended.empty()) {
        line["ended_by"] = nullptr;
    } else {
        line["ended_by"] = ended;
    }
    if (record.expected != 0) {
        line["expected"] = pool.Text(record.expected);
    }
    if (record.source != ExchangeSource::Log) {
        line["source"] = SourceName(record.source);
    }
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
