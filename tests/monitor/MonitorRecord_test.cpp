/*
 * Checks that an exchange log line survives being parsed into a record and written again, and that
 * a line which cannot be parsed is kept instead of lost. FormatExchangeLine turns one sample into
 * a line and ParseExchangeLine reads it. Port, command and expected text are looked up through the
 * TextPool handed to the parser, so a record is read with that same pool, while the reply is asked
 * of the record alone.
 */
#include "monitor/core/MonitorRecord.h"

#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ExchangeRecord SampleRecord() {
    ExchangeRecord record;
    record.written =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1798761601250));
    record.port = "COM20";
    record.path = "/tmp/ttyV0";
    record.command = "MEAS?";
    record.reply = "T=23.41 V=3.297 I=0.128<BEL>";
    record.replyBytes = "T=23.41 V=3.297 I=0.128\x07\r";
    record.status = StatusOk;
    record.roundTripUs = 812;
    record.replyEnd = 1;
    return record;
}

TEST(MonitorRecord, ReadsTheLineTheExchangeLogWritesAndWritesItBackTheSame) {
    TextPool pool;
    const std::string line = FormatExchangeLine(SampleRecord());
    // The parser takes the line without its newline, while RecordLine below gives it back with
    // one.
    const MonitorRecord record =
        ParseExchangeLine(std::string_view(line).substr(0, line.size() - 1), pool, 0);
    ASSERT_FALSE(record.malformed);
    EXPECT_EQ(record.timeMs, 1798761601250);
    EXPECT_EQ(pool.Port(record), "COM20");
    EXPECT_EQ(pool.Command(record), "MEAS?");
    EXPECT_EQ(record.ReplyText(), "T=23.41 V=3.297 I=0.128<BEL>");
    EXPECT_EQ(record.ReplyBytes(), "T=23.41 V=3.297 I=0.128\x07\r");
    EXPECT_EQ(record.roundTripUs, 812);
    EXPECT_EQ(record.source, RecordSource::Log);
    EXPECT_EQ(RecordLine(record, pool), line);
}

TEST(MonitorRecord, APushCarriesItsSourceAndAnExpectedFailure) {
    TextPool pool;
    const MonitorRecord record = ParseExchangeLine(
        R"({"kind":"exchange","source":"poll","time":"2026-12-18T23:40:01.250-05:30",)"
        R"("port":"COM3","path":"/dev/ttyUSB0","command":"ID?","reply":"X","reply_hex":"58",)"
        R"("status":"expect-failed","round_trip_us":null,"ended_by":null,"expected":"^Y"})",
        pool, 0);
    ASSERT_FALSE(record.malformed);
    EXPECT_EQ(record.source, RecordSource::Poll);
    EXPECT_EQ(record.status, kExchangeExpectFailed);
    EXPECT_EQ(record.roundTripUs, -1);
    EXPECT_EQ(record.replyEnd, -1);
    EXPECT_EQ(pool.Expected(record), "^Y");
    std::int64_t utc = 0;
    // 23:40:01.250 at five and a half hours behind UTC is 05:10:01.250 on the next day, so the
    // offset must be applied, not skipped.
    ASSERT_TRUE(ParseLogTime("2026-12-19T05:10:01.250+00:00", utc));
    EXPECT_EQ(record.timeMs, utc);
}

TEST(MonitorRecord, ALineThatIsNoExchangeIsKeptAsMalformed) {
    const std::string good = FormatExchangeLine(SampleRecord());
    // Changes the first occurrence only. The text must occur in the line: find would otherwise
    // give npos and replace would throw.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string line = good.substr(0, good.size() - 1);
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"not JSON", "this is no JSON"},
        {"half a line", good.substr(0, 40)},
        {"an array", "[1,2,3]"},
        {"no time", replaced("\"time\"", "\"tim\"")},
        {"a time of another form", replaced(".250", "")},
        {"a year no clock of this system holds",
         [&] {
             // The 8 skips "time":" with its quotes and colon, so the four digits of the year are
             // overwritten.
             std::string line = good.substr(0, good.size() - 1);
             return line.replace(line.find("\"time\":\"") + 8, 4, "4054");
         }()},
        {"a status of no name", replaced("\"ok\"", "\"fine\"")},
        {"hex that is none", replaced("\"reply_hex\":\"", "\"reply_hex\":\"zz ")},
        {"text that is no UTF-8", "{\"time\":\"\xff\"}"},
    };
    for (const auto& c : cases) {
        TextPool pool;
        // 77 stands in for the time no malformed line yields; the record must carry it.
        const MonitorRecord record = ParseExchangeLine(c.line, pool, 77);
        EXPECT_TRUE(record.malformed) << c.what;
        EXPECT_EQ(record.ReplyText(), c.line) << c.what;
        EXPECT_EQ(record.timeMs, 77) << c.what;
    }
}

} // namespace
