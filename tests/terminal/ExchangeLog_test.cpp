// The exchange log: the JSON line of a record, the time stamp, appending from several writers,
// and the records of real exchanges with devsim, as the terminal screen and vexal-send run them.
#include "terminal/ExchangeLog.h"

#include "FileSizeLimit.h"
#include "OrdinaryUser.h"
#include "TempFolder.h"
#include "TerminalTestHelpers.h"
#include "serial/SerialGlobals.h"
#include "settings/FileBytes.h"
#include "settings/SettingsGlobals.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/Framing.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;

// Parses each line on its own, so a line that is not complete JSON throws out of here and fails
// the calling test. The start moves to the byte after each line feed, so the last one adds no
// empty entry, and an empty file gives an empty vector.
std::vector<json> ReadLog(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(ReadFileBytes(path, bytes), FileReadStatus::Ok);
    std::vector<json> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t lf = bytes.find('\n', start);
        EXPECT_NE(lf, std::string::npos) << "every line ends with a line feed";
        lines.push_back(json::parse(bytes.substr(start, lf - start)));
        start = lf + 1;
    }
    return lines;
}

TEST(ExchangeLogLine, EveryFieldAsTheRecordHoldsIt) {
    ExchangeRecord record;
    record.written = std::chrono::system_clock::time_point(std::chrono::milliseconds(1));
    record.port = "COM7";
    // 0xe9 is a whole letter in Latin-1 but not valid UTF-8 when it stands alone, so the path and
    // the command must be converted before they can go into JSON.
    record.path = "/tmp/ttyV\xe9";
    record.command = "ECHO \"a\"\\\xe9";
    record.reply = "line 1\n<BEL>";
    // The length is given because the first byte is zero, where a plain C string would end. These
    // bytes do not belong to the reply text above: text and hex are separate fields, and the line
    // must carry each as it is.
    record.replyBytes = std::string("\x00\x07\xff\r", 4);
    record.status = StatusOk;
    record.roundTripUs = 1234;
    record.replyEnd = ReadEndStop;
    record.expected = "/^line/";
    const std::string text = FormatExchangeLine(record);
    // The line feed inside the reply has to be escaped: the only raw one is the last byte.
    ASSERT_EQ(text.find('\n'), text.size() - 1) << "one line, whatever the texts hold";
    const json line = json::parse(text);
    EXPECT_EQ(line["port"], "COM7");
    EXPECT_EQ(line["path"], "/tmp/ttyV\u00e9") << "Latin-1 becomes UTF-8";
    EXPECT_EQ(line["command"], "ECHO \"a\"\\\u00e9");
    EXPECT_EQ(line["reply"], "line 1\n<BEL>");
    EXPECT_EQ(line["reply_hex"], "00 07 ff 0d");
    EXPECT_EQ(line["status"], "ok");
    EXPECT_EQ(line["round_trip_us"], 1234);
    EXPECT_EQ(line["ended_by"], "delimiter");
    EXPECT_EQ(line["expected"], "/^line/");

    // Without a reply byte and without a read: nulls, and no expectation named.
    ExchangeRecord silent;
    silent.status = StatusCommError;
    const json empty = json::parse(FormatExchangeLine(silent));
    EXPECT_TRUE(empty["round_trip_us"].is_null());
    EXPECT_TRUE(empty["ended_by"].is_null());
    EXPECT_EQ(empty["status"], "comm-error");
    // The key is left out, not null, unlike the two fields above.
    EXPECT_FALSE(empty.contains("expected"));
}

// Names and statuses do not pair one to one: StatusLogFull is written as "comm-error", and that
// name reads back as StatusCommError.
TEST(ExchangeLogLine, NamesOfStatusesAndReplyEnds) {
    const std::vector<std::pair<int, std::string>> statuses = {
        {StatusOk, "ok"},
        {StatusTimeout, "timeout"},
        {StatusNoData, "no-data"},
        {StatusOverflow, "overflow"},
        {StatusCommError, "comm-error"},
        {StatusAborted, "aborted"},
        {kExchangeExpectFailed, "expect-failed"},
        {StatusLogFull, "comm-error"}};
    for (const auto& [status, name] : statuses) {
        EXPECT_EQ(ExchangeStatusName(status), name) << status;
        // Declared anew for each row, so a result left from the row before cannot pass for this
        // one.
        int back = 99;
        EXPECT_TRUE(ExchangeStatusOfName(name, back));
        EXPECT_EQ(back, status == StatusLogFull ? StatusCommError : status);
    }
    int unused = 0;
    EXPECT_FALSE(ExchangeStatusOfName("OK", unused)) << "names are exact";
    EXPECT_EQ(ReplyEndName(ReadEndGap), "gap");
    EXPECT_EQ(ReplyEndName(ReadEndStop), "delimiter");
    EXPECT_EQ(ReplyEndName(ReadEndFull), "buffer-full");
    EXPECT_EQ(ReplyEndName(ReadEndTotal), "total-timeout");
    // A value that is none of the known ends gives an empty name, not an error.
    EXPECT_EQ(ReplyEndName(-1), "");
}

TEST(ExchangeLogTime, LocalTimeWithMillisecondsAndTheOffset) {
    // 2026-12-18 23:40:01.250 UTC.
    const auto time =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1797637201250LL));
    // The offset in a POSIX TZ string is what local time lacks to reach UTC, so its sign is the
    // reverse of the one in the stamp. CET-1 gives +01:00 and moves 23:40 on to 00:40 of the next
    // day; NST+3:30 gives -03:30 and 20:10 of the same day.
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {
        {"UTC0", "2026-12-18T23:40:01.250+00:00"},
        {"CET-1", "2026-12-19T00:40:01.250+01:00"},
        {"NST+3:30", "2026-12-18T20:10:01.250-03:30"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(FormatLogTime(time), c.text) << c.zone;
    }
    // TZ holds for the whole process, so the last zone of the table must not stay in force for
    // later tests.
    unsetenv("TZ");
    tzset();
}

// What the log may be opened on: a regular file, reached through links only where the kernel's
// protected_symlinks rule would follow them; a FIFO is refused at once instead of waiting for a
// reader.
TEST(ExchangeLogFile, OnlyARegularFileIsOpenedAndLinksFollowTheKernelsRule) {
    TempFolder folder;
    namespace fs = std::filesystem;
    const std::string shared = folder.file("shared");
    fs::create_directory(shared);
    // Sticky and writable by all is the case protected_symlinks is about: there a link is followed
    // only when its owner is the user following it or the owner of the folder.
    chmod(shared.c_str(), 01777); // as /tmp
    uid_t nobody = 0;
    gid_t nobodyGroup = 0;
    // Also false when root finds no user "nobody", since the files of another user cannot be set
    // up then either.
    const bool asRoot = geteuid() == 0 && NobodyIds(nobody, nobodyGroup);
    WriteBytes(folder.file("target.jsonl"), "");
    struct Case {
        const char* what;
        std::string path;
        bool opens;
        bool needsRoot = false;
    };
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(folder.file("target.jsonl"), folder.file("own-link"));
    fs::create_symlink(folder.file("target.jsonl"), shared + "/own-link");
    fs::create_symlink(folder.file("target.jsonl"), shared + "/their-link");
    WriteBytes(shared + "/their-file.jsonl", "");
    if (asRoot) {
        // lchown changes the link itself; chown would follow it and give away target.jsonl
        // instead.
        ASSERT_EQ(lchown((shared + "/their-link").c_str(), nobody, nobodyGroup), 0);
        ASSERT_EQ(chown((shared + "/their-file.jsonl").c_str(), nobody, nobodyGroup), 0);
    }
    const std::vector<Case> cases = {
        {"a new file", folder.file("new.jsonl"), true},
        {"a FIFO nobody reads", fifo, false},
        {"a device", "/dev/null", false},
        {"a folder", shared, false},
        {"a link of this user", folder.file("own-link"), true},
        {"a link of this user in a shared sticky folder", shared + "/own-link", true},
        {"a link of another user in a shared sticky folder", shared + "/their-link", false, true},
        {"a file of another user in a shared sticky folder", shared + "/their-file.jsonl", false,
         true},
        {"a new file in a shared sticky folder", shared + "/mine.jsonl", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !asRoot) {
            continue; // another user's file or link can only be made as root
        }
        ExchangeLog log;
        std::string error;
        EXPECT_EQ(log.Open(c.path, error), c.opens) << error;
        if (!c.opens) {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
            EXPECT_FALSE(log.IsOpen());
            continue;
        }
        // An append shows that the opened file can really be written. It also leaves one line for
        // each link that was followed, which the count after the loop relies on: two links, two
        // lines.
        EXPECT_TRUE(log.Append(ExchangeRecord{}));
    }
    EXPECT_EQ(ReadLog(folder.file("target.jsonl")).size(), 2u) << "both own links were followed";
}

// A log that cannot be written says why each time and is tried again at the next record; one
// whose file was removed is made anew, so its lines are not lost to an unlinked file.
TEST(ExchangeLogFile, AFailedAppendIsRetriedAndARemovedFileIsMadeAnew) {
    TempFolder folder;
    const std::string path = folder.file("exchanges.jsonl");
    ExchangeLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    ASSERT_TRUE(log.Append(ExchangeRecord{}));
    // A default record formats to the same line each time, so this one serves as the size to limit
    // by and as the pattern for the lines that follow.
    const std::string first = ReadBytes(path);
    {
        // Room for part of the next line only, then none.
        const FileSizeLimit full(first.size() + 16);
        // The kernel writes the 16 bytes that still fit and reports a short count, which sets no
        // errno, so ENOSPC has to come from the log. The next append starts at the limit, where
        // the kernel itself refuses with EFBIG.
        const WriteResult cut = log.Append(ExchangeRecord{});
        EXPECT_FALSE(cut.ok);
        EXPECT_EQ(cut.error, ENOSPC);
        const WriteResult refused = log.Append(ExchangeRecord{});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, EFBIG);
    }
    EXPECT_TRUE(log.Append(ExchangeRecord{})) << "tried again once there is room";
    // The torn piece stays a line of its own; the lines before and after it are whole.
    const std::string bytes = ReadBytes(path);
    // In order: the first line, the 16 bytes of the cut one, a line feed that closes the torn
    // piece, and the retried line. The refused append left nothing. ReadLog cannot check this, as
    // the piece is not JSON.
    EXPECT_EQ(bytes, first + first.substr(0, 16) + "\n" + first) << bytes;

    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_TRUE(log.Append(ExchangeRecord{}));
    EXPECT_EQ(ReadLog(path).size(), 1u);
    // Without its folder the file cannot be made anew, so this append fails where the one after
    // the unlink succeeded.
    std::filesystem::remove_all(folder.path());
    const WriteResult gone = log.Append(ExchangeRecord{});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_TRUE(log.IsOpen()) << "still tried at the next record";
}

TEST(ExchangeLogFile, TwoWritersAppendWholeLinesAndANewFileIsPrivate) {
    TempFolder folder;
    const std::string path = folder.file("exchanges.jsonl");
    constexpr int kLines = 300;
    // Each thread has a log object of its own, so no state inside one object can keep the two
    // writers apart. An ASSERT here ends only its own writer; the line count below then falls
    // short as well.
    auto writer = [&](const std::string& port) {
        ExchangeLog log;
        std::string error;
        ASSERT_TRUE(log.Open(path, error)) << error;
        ExchangeRecord record;
        record.port = port;
        record.reply = std::string(3000, 'x'); // long lines, so a torn write would show
        for (int i = 0; i < kLines; ++i) {
            ASSERT_TRUE(log.Append(record));
        }
    };
    std::thread first(writer, "COM1");
    std::thread second(writer, "COM2");
    first.join();
    second.join();
    const std::vector<json> lines = ReadLog(path);
    ASSERT_EQ(lines.size(), 2u * kLines);
    int fromFirst = 0;
    for (const json& line : lines) {
        fromFirst += line["port"] == "COM1" ? 1 : 0;
        EXPECT_EQ(line["reply"].get<std::string>().size(), 3000u);
    }
    // With 600 lines in all, 300 from COM1 leave 300 for COM2, so neither writer lost a line to
    // the other.
    EXPECT_EQ(fromFirst, kLines);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Missing parent folders are not created. A log that was never opened also refuses to append,
    // unlike one that was opened and lost its file.
    ExchangeLog refused;
    std::string error;
    EXPECT_FALSE(refused.Open(folder.file("no/such/folder/log"), error));
    EXPECT_NE(error.find("no/such/folder/log"), std::string::npos) << error;
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_FALSE(refused.Append(ExchangeRecord{}));
}

// Real exchanges, as the terminal screen sends them with vexal --exchange-log.
class ScreenExchangeLogTest : public ::testing::Test {
protected:
    // The skip leaves only SetUp: the test body does not run, but TearDown still does, and it then
    // closes a log that was not opened.
    void SetUp() override {
        ResetTerminalGlobals();
        if (!DevsimDevice::available()) {
            GTEST_SKIP() << "built without devsim";
        }
        std::string error;
        ASSERT_TRUE(ScreenExchangeLog.Open(folder.file("screen.jsonl"), error)) << error;
    }
    // Runs before the members are destroyed, so the process-wide log is closed while its folder
    // still exists.
    void TearDown() override {
        ResetTransactionState();
        ScreenExchangeLog.Close();
    }
    // Stops the device first, so one test can connect again with another delimiter. The settings
    // and the device must get the same delimiter, and the settings must be in place before the
    // session is opened from them. A failed ASSERT returns only from this helper.
    void Connect(std::string_view delimiter) {
        device.stop();
        CurrentSettings = TestSettings(delimiter, "1K");
        ASSERT_TRUE(device.start(delimiter)) << device.error();
        ASSERT_TRUE(device.open(Session, CurrentSettings)) << device.error();
    }
    // Goes through the globals of the command line, with the cursor behind the text as after
    // typing. The exchange must be finished and recorded when this returns, since the tests read
    // the log right after it.
    void Send(const std::string& command) {
        CommandLine = command;
        CommandCursor = static_cast<int>(command.size());
        SendCommandLine(screen);
    }

    TempFolder folder;
    DevsimDevice device;
    RecordingObserver screen;
};

TEST_F(ScreenExchangeLogTest, EveryTransactionOfTheScreenIsRecorded) {
    Connect("CR");
    const auto before = std::chrono::system_clock::now();
    Send("ID?");
    Send("CTRL");
    Send("SPLIT 300 halves");
    Send("BYTES 1100");
    Send("SILENT");
    const std::vector<json> lines = ReadLog(folder.file("screen.jsonl"));
    ASSERT_EQ(lines.size(), 5u);

    const json& id = lines[0];
    EXPECT_EQ(id["port"], "COM7");
    EXPECT_NE(id["path"].get<std::string>(), "");
    EXPECT_EQ(id["command"], "ID?");
    EXPECT_EQ(id["reply"], "VEXAL DEVSIM 1.0");
    // The 16 characters of the reply and the CR that ended it: the bytes keep the delimiter, the
    // text drops it.
    EXPECT_EQ(id["reply_hex"], "56 45 58 41 4c 20 44 45 56 53 49 4d 20 31 2e 30 0d");
    EXPECT_EQ(id["status"], "ok");
    EXPECT_EQ(id["ended_by"], "gap") << "without the option the port's time-outs end a reply";
    EXPECT_GE(id["round_trip_us"].get<long long>(), 0);
    // The time the frame was written, within the run of this test.
    EXPECT_EQ(id["time"].get<std::string>().size(), 29u);
    // Fixed-width fields from year to minute compare as text in the order of time. The cut to 16
    // characters leaves the minute, and a stamp from that same minute is longer and so compares
    // greater.
    EXPECT_GE(id["time"].get<std::string>(), FormatLogTime(before).substr(0, 16));

    EXPECT_EQ(lines[1]["reply"], "<SOH><BEL><HT><DC1><DC3><ESC><DEL><0x80><0xa9><0xff>OK")
        << "not cut to the screen width";
    // The pause of 300 ms is longer than the gap: the first half is the whole reply.
    EXPECT_EQ(lines[2]["status"], "ok");
    EXPECT_EQ(lines[2]["ended_by"], "gap");
    EXPECT_EQ(lines[3]["status"], "overflow");
    // Two digits for each of the 1024 bytes and a space between neighbours: 3071 characters. The
    // 1100 bytes asked for exceed the "1K" buffer set in Connect.
    EXPECT_EQ(lines[3]["reply_hex"].get<std::string>().size(), 1024u * 3 - 1)
        << "the bytes kept: the first COM_BUF";
    EXPECT_EQ(lines[4]["status"], "timeout");
    EXPECT_EQ(lines[4]["reply"], "");
    EXPECT_TRUE(lines[4]["round_trip_us"].is_null());
    EXPECT_EQ(lines[4]["ended_by"], "total-timeout");
}

// The reply ended at its delimiter, for every DELIMITER: what vexal-send --until-delimiter asks.
TEST_F(ScreenExchangeLogTest, UntilTheDelimiterEndsTheReplyAtItsEnd) {
    // Each command makes the device send two delimited replies in one go, for example 41 0D 42 0D:
    // A, CR, B, CR.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CR", "RAW 410D420D"},
        {"LF", "RAW 410A420A"},
        {"CRLF", "RAW 410D0A420D0A"},
        {"STX_ETX", "RAW 024103024203"}};
    for (const auto& [delimiter, command] : cases) {
        SCOPED_TRACE(delimiter);
        Connect(delimiter);
        // The run that stops at the first delimiter comes first and leaves B unread. The second
        // run expects exactly A and B, so a leftover B in front of its reply would fail it.
        for (const bool until : {true, false}) {
            // The command line is bypassed here: the transaction takes its text from the session.
            Session.commandText = command;
            const int status =
                RunTransaction(&screen, Session, CurrentSettings, TransactionMode{until});
            EXPECT_EQ(status, StatusOk);
            // Built from what the run left in the session, so it has to come before the next
            // transaction.
            const ExchangeRecord record =
                RecordExchange(Session, CurrentSettings, command, status, "");
            // Without the stop the gap ends the reply: the delimiter between A and B shows as a
            // line feed, the last one is dropped.
            EXPECT_EQ(record.reply, until ? "A" : "A\nB");
            EXPECT_EQ(ReplyEndName(record.replyEnd), until ? "delimiter" : "gap");
            EXPECT_GE(record.roundTripUs, 0);
        }
    }
}

} // namespace
