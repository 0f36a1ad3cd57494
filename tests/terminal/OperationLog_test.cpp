/*
 * Checks the operation log from its text helpers up to the title line that reports its position. A
 * reply has its control bytes named, is cut to the line width and split at CR, and LogTransaction
 * stores the result between an echo of the command and an empty line. The view, scrolling, copying
 * and title tests then work from the first shown line and the line count. Most tests use a log of
 * their own; those that go through the global OperationLog call ResetTerminalGlobals first,
 * because its content outlives a test.
 */
#include "terminal/OperationLog.h"

#include "TerminalTestHelpers.h"
#include "settings/SettingsGlobals.h"
#include "terminal/Framing.h"
#include "terminal/TerminalGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The lines container keeps its full capacity in size, so only the first LogLineCount elements are
// entries; the rest is left out here.
std::vector<std::string> LogLines(const OperationLogData& log) {
    return {log.lines.begin(), log.lines.begin() + log.LogLineCount};
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

TEST(RenderControlChars, NamesControlAndHighBytes) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // The first literal is split because B is a hex digit and would be read as part of the escape
    // \x07. CR alone among the control bytes stays as it is, since the later steps split lines at
    // it.
    const std::vector<Case> cases = {
        {"bel_between_letters",
         "A\x07"
         "B\r",
         "A<BEL>B\r"},
        {"high_byte_lower_case_hex", "\xE9", "<0xe9>"},
        {"byte_9f", "\x9F", "<0x9f>"},
        {"del", "\x7F", "<DEL>"},
        {"cr_kept", "\r\r", "\r\r"},
        {"lf", "OK\r\n", "OK\r<LF>"},
        {"printable_kept", " ~AZaz09", " ~AZaz09"},
        {"nul_named_if_given", "\0"s, "<NULL>"},
        {"enq_as_the_table_spells_it", "\x05", "<ENG>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RenderControlChars(c.in), c.out) << c.name;
    }
}

TEST(RenderControlChars, UsesTheNameTableForEveryControlByte) {
    for (int b = 0; b < 32; ++b) {
        // CR has no place in this loop because rendering keeps it and does not use its name.
        if (b == kCr) {
            continue;
        }
        EXPECT_EQ(RenderControlChars(std::string(1, static_cast<char>(b))),
                  ControlNameTable[static_cast<size_t>(b)]);
    }
    // The loop only compares the function with the table, so a few names are checked against fixed
    // texts to hold the table itself.
    EXPECT_EQ(ControlNameTable[0], "<NULL>");
    EXPECT_EQ(ControlNameTable[10], "<LF>");
    EXPECT_EQ(ControlNameTable[27], "<ESC>");
    EXPECT_EQ(ControlNameTable[31], "<US>");
}

TEST(SplitAtCr, SplitsIntoLinesWithTheirCr) {
    struct Case {
        const char* name;
        std::string in;
        std::vector<std::string> out;
    };
    // A text without any CR is one line, but once there is a CR, whatever follows the last one is
    // lost. A caller that wants to keep such a rest has to end it with a CR first.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"no_cr_is_one_line", "abc", {"abc"}},
        {"two_lines", "a\rb\r", {"a\r", "b\r"}},
        {"rest_after_last_cr_dropped", "a\rb", {"a\r"}},
        {"empty_lines", "\r\r", {"\r", "\r"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitAtCr(c.in), c.out) << c.name;
    }
}

TEST(SplitAtCr, SplitsTextsOfAnyLength) {
    // More than 8192 bytes and more than 4000 lines: every line comes back.
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "line " + std::to_string(i) + "\r";
    }
    ASSERT_GT(text.size(), 8192u);
    const std::vector<std::string> lines = SplitAtCr(text);
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines.front(), "line 0\r");
    EXPECT_EQ(lines.back(), "line 4999\r");
    const std::string oneLine = Repeat('x', 20000);
    // The same rule for long input: no CR at all gives the whole text back as one line.
    EXPECT_EQ(SplitAtCr(oneLine), std::vector<std::string>{oneLine});
}

TEST(WrapReplyLines, CutsLongLines) {
    struct Case {
        const char* name;
        std::string in;
        int width;
        std::string out;
    };
    const std::string a48 = Repeat('a', 48);
    const std::string b48 = Repeat('b', 48);
    const std::string c4 = Repeat('c', 4);
    // The closing CR counts towards the width, so 47 letters and a CR already make a long line at
    // width 48. A single long line sends the whole text through the cutting, which also drops
    // empty lines; if no line is long, the text comes back unchanged, empty lines included. 100
    // letters are cut into 48, 48 and 4. Width 0 turns the cutting off.
    const std::vector<Case> cases = {
        {"hundred_characters", a48 + b48 + c4 + "\r", 48, a48 + "\r" + b48 + "\r" + c4 + "\r"},
        {"exactly_width_plus_cr", a48 + "\r", 48, a48 + "\r"},
        {"short_lines_unchanged", "ab\r\rcd\r<LF>", 48, "ab\r\rcd\r<LF>"},
        {"line_of_width_with_cr_counts_as_long", Repeat('a', 47) + "\r\rx\r", 48,
         Repeat('a', 47) + "\rx\r"},
        {"empty_lines_dropped_last_line_kept_when_cut", "ok\r\r" + a48 + "\r<LF>", 48,
         "ok\r" + a48 + "\r<LF>"},
        {"long_last_line_without_cr_is_cut", "ok\r" + a48 + "bb", 48, "ok\r" + a48 + "\rbb"},
        {"twice_the_width_with_cr", a48 + b48 + "\r", 48, a48 + "\r" + b48 + "\r"},
        {"no_cr_at_all", a48 + b48 + c4, 48, a48 + "\r" + b48 + "\r" + c4},
        {"wide_line", Repeat('w', 70) + "\r", 64, Repeat('w', 64) + "\r" + Repeat('w', 6) + "\r"},
        {"empty", "", 48, ""},
        {"no_width_no_cut", a48 + b48 + "\r\r", 0, a48 + b48 + "\r\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapReplyLines(c.in, c.width), c.out) << c.name;
    }
}

TEST(WrapReplyLines, HandlesAnyNumberOfLines) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        // 50 letters are cut into 48 and 2, and the empty line made by the second CR is dropped.
        text += Repeat('z', 50) + "\r\r";
        expected += Repeat('z', 48) + "\rzz\r";
    }
    EXPECT_EQ(WrapReplyLines(text, 48), expected);
}

class LogTransactionTest : public ::testing::Test {
protected:
    OperationLogData log;
    SettingsRecord settings = TestSettings("CR", "1K");

    // Repeated calls within a test add to the same log. The received length has a default because
    // most outcomes do not show it; the overflow line does.
    int Log(std::string_view command, int status, const std::string& reply = "",
            int receivedLength = 0) {
        return LogTransaction(log, command, status, reply, receivedLength, settings);
    }
};

TEST_F(LogTransactionTest, SuccessfulReplyGivesEchoReplyAndEmptyLine) {
    EXPECT_EQ(Log("ID?", StatusOk, "OK\r"), StatusOk);
    // A successful exchange takes three entries here: the echo in brackets, the reply and an empty
    // line that separates it from the next one.
    EXPECT_EQ(LogLines(log), (std::vector<std::string>{"[ID?]\r", "OK\r", "\r"}));
    EXPECT_TRUE(log.LogHasLines);
}

TEST_F(LogTransactionTest, ReplyIsRenderedAndEndsWithOneCr) {
    struct Case {
        const char* name;
        std::string delimiter;
        std::string reply;
        std::vector<std::string> lines;
    };
    // A reply that does not end with CR gets one, so its last line is not lost in splitting:
    // "OK\r\n" renders to "OK\r<LF>" and gives two lines. With CRLF the second stage makes
    // "A\r\rB\r" of "A\r\nB\n", yet no empty line is logged between A and B.
    const std::vector<Case> cases = {
        {"bel",
         "CR",
         "A\x07"
         "B\r",
         {"[c]\r", "A<BEL>B\r", "\r"}},
        {"high_byte", "CR", "\xE9", {"[c]\r", "<0xe9>\r", "\r"}},
        {"lf_on_a_line_of_its_own", "CR", "OK\r\n", {"[c]\r", "OK\r", "<LF>\r", "\r"}},
        {"several_crs_keep_one", "CR", "OK\r\r\r", {"[c]\r", "OK\r", "\r"}},
        {"empty_reply_is_one_empty_line", "CR", "", {"[c]\r", "\r", "\r"}},
        {"stx_etx_second_stage", "STX_ETX", "\x02OK\x03", {"[c]\r", "OK\r", "\r"}},
        {"crlf_second_stage", "CRLF", "A\r\nB\n", {"[c]\r", "A\r", "B\r", "\r"}},
    };
    for (const Case& c : cases) {
        OperationLogData fresh;
        SettingsRecord s = TestSettings(c.delimiter, "1K");
        LogTransaction(fresh, "c", StatusOk, c.reply, 0, s);
        EXPECT_EQ(LogLines(fresh), c.lines) << c.name;
    }
}

TEST_F(LogTransactionTest, LongReplyLineIsCutToTheLineWidth) {
    const std::string reply = Repeat('x', 100) + "\r";
    Log("c", StatusOk, reply);
    EXPECT_EQ(LogLines(log), (std::vector<std::string>{"[c]\r", Repeat('x', 48) + "\r",
                                                       Repeat('x', 48) + "\r", "xxxx\r", "\r"}));
    // The echo is logged as typed, never cut.
    OperationLogData other;
    const std::string longCommand = Repeat('k', 150);
    LogTransaction(other, longCommand, StatusOk, "ok\r", 0, settings);
    EXPECT_EQ(other.lines[0], "[" + longCommand + "]\r");
}

TEST_F(LogTransactionTest, UnsuccessfulOutcomesGiveOneStatusLine) {
    const std::vector<std::pair<int, std::string>> cases = {
        {StatusTimeout, "Error: Response Timeout Error\r"},
        {StatusNoData, "Error: Received Invalid Data\r"},
        {StatusCommError, "Error: Communication Error\r"},
        {StatusAborted, "Warning: Aborted by ESC Key\r"},
    };
    for (const auto& [status, text] : cases) {
        OperationLogData fresh;
        // The reply text "stale\r" must not appear, as the status line takes its place. The result
        // tells how the logging went and not how the exchange went, so a logged time-out gives
        // StatusOk.
        EXPECT_EQ(LogTransaction(fresh, "ID?", status, "stale\r", 0, settings), StatusOk);
        EXPECT_EQ(LogLines(fresh), (std::vector<std::string>{"[ID?]\r", text, "\r"})) << status;
    }
}

TEST_F(LogTransactionTest, LfIsRemovedFromTheEchoOfAReply) {
    Log("A\nB", StatusOk, "ok\r");
    // Only the LF is taken out; the letters around it close up.
    EXPECT_EQ(log.lines[0], "[AB]\r");
}

TEST_F(LogTransactionTest, OverflowShowsCutReplyEllipsisAndOverflowLine) {
    // 1026 bytes were read with COM_BUF "1K": the first 1024 are the reply text.
    std::string reply;
    for (int i = 0; i < 1024; ++i) {
        // The pattern of 16 differing characters makes a lost or doubled character at a cut
        // visible.
        reply.push_back("0123456789ABCDEF"[i % 16]);
    }
    EXPECT_EQ(Log("BYTES 1025", StatusOverflow, reply, 1025), StatusOverflow);
    const std::vector<std::string> lines = LogLines(log);
    // One echo, 21 full lines (21 * 48 = 1008), one line with the remaining 16 characters, then
    // the ellipsis, the overflow text and the empty line: 26 in all.
    ASSERT_EQ(lines.size(), 1u + 21u + 1u + 3u);
    EXPECT_EQ(lines[0], "[BYTES 1025]\r");
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(lines[1 + static_cast<size_t>(i)],
                  reply.substr(static_cast<size_t>(i) * 48, 48) + "\r");
    }
    EXPECT_EQ(lines[22], reply.substr(1008) + "\r");
    EXPECT_EQ(lines[23], "...\r");
    EXPECT_EQ(lines[24], "Error: Receive Buffer Overflow > 1025 (MAX. 1024)\r");
    EXPECT_EQ(lines[25], "\r");
    // 26 lines fit in the view: the echo line stays in sight.
    EXPECT_EQ(log.LogTopLine, 0);
}

TEST_F(LogTransactionTest, OverflowLinesBelowTheViewMoveItDown) {
    // 30 lines, then an overflow that adds 26 lines: the view shows the last 32.
    for (int i = 0; i < 30; ++i) {
        AppendLogLine(log, "x\r");
    }
    EXPECT_EQ(Log("BYTES 1025", StatusOverflow, Repeat('q', 1024), 1025), StatusOverflow);
    EXPECT_EQ(log.LogLineCount, 56);
    EXPECT_EQ(log.lines[55], "\r");
    // 56 lines less the 32 of the view put its top at index 24.
    EXPECT_EQ(log.LogTopLine, 56 - kLogViewLines);
}

TEST_F(LogTransactionTest, ViewFollowsTheLastThirtyTwoLines) {
    for (int i = 0; i < 12; ++i) {
        Log("c" + std::to_string(i), StatusOk, "ok\r");
    }
    // 12 exchanges of three lines each give 36, so the view starts at 36 - 32 = 4.
    EXPECT_EQ(log.LogLineCount, 36);
    EXPECT_EQ(log.LogTopLine, 4);
}

TEST_F(LogTransactionTest, WithOneFreeLineOnlyTheEchoFitsThenTheLogIsFull) {
    // Leaves exactly one free entry. The echo takes it, the reply and the empty line are dropped,
    // and the result is still StatusOk because the log was not full when the call began.
    for (int i = 0; i < kLogCapacity - 1; ++i) {
        AppendLogLine(log, "x\r");
    }
    EXPECT_EQ(Log("LAST", StatusOk, "OK\r"), StatusOk);
    EXPECT_EQ(log.LogLineCount, kLogCapacity);
    EXPECT_EQ(log.lines[kLogCapacity - 1], "[LAST]\r");
    EXPECT_EQ(log.LogTopLine, kLogCapacity - kLogViewLines);

    // StatusLogFull comes back when no entry is free at the start, whatever the outcome of the
    // exchange was, and nothing is written.
    EXPECT_EQ(Log("MORE", StatusOk, "OK\r"), StatusLogFull);
    EXPECT_EQ(Log("MORE", StatusTimeout), StatusLogFull);
    // A full log is left as it is, also after an overflow.
    EXPECT_EQ(Log("MORE", StatusOverflow, Repeat('q', 1024), 1025), StatusLogFull);
    EXPECT_EQ(log.LogLineCount, kLogCapacity);
    EXPECT_EQ(log.lines[kLogCapacity - 1], "[LAST]\r");
}

TEST_F(LogTransactionTest, LongReplyFullOfControlBytesIsLogged) {
    // 8191 control bytes render to about 37000 characters, more than 700 lines.
    std::string reply;
    for (int i = 0; i < kReadSize; ++i) {
        // 1 + i % 12 stays within 1 and 12 and so never gives 13, the CR, which would break the
        // reply into lines of its own.
        reply.push_back(static_cast<char>(1 + i % 12)); // 0x01..0x0C: no CR
    }
    Log("FLOOD", StatusOk, reply);
    ASSERT_GT(log.LogLineCount, 700);
    EXPECT_EQ(log.lines[0], "[FLOOD]\r");
    // Cuts fall at a character count and not between names: the ten names up to <LF> take 47
    // characters, so only the "<" of the next one still fits in the 48.
    EXPECT_EQ(log.lines[1], "<SOH><STX><ETX><EOT><ENG><ACK><BEL><BS><HT><LF><\r");
    EXPECT_EQ(log.lines[static_cast<size_t>(log.LogLineCount - 1)], "\r");
    // The rendered reply comes back whole when the pieces are joined.
    std::string joined;
    // Leaves out the echo at the front and the empty line at the end. Each piece loses the CR that
    // the cutting added; the rendered reply itself holds none.
    for (int i = 1; i < log.LogLineCount - 1; ++i) {
        std::string line = log.lines[static_cast<size_t>(i)];
        line.pop_back();
        joined += line;
    }
    EXPECT_EQ(joined, RenderControlChars(reply));
}

TEST_F(LogTransactionTest, LinesBeyondTheCapacityAreDroppedWithinOneTransaction) {
    std::string reply;
    for (int i = 0; i < 5000; ++i) {
        reply += "r" + std::to_string(i) + "\r";
    }
    Log("MANY", StatusOk, reply);
    EXPECT_EQ(log.LogLineCount, kLogCapacity);
    EXPECT_EQ(log.lines[1], "r0\r");
    // The echo takes index 0, so reply line k is at index k + 1 and the last entry, 3999, holds
    // r3998. The other reply lines and the closing empty line are dropped without an error.
    EXPECT_EQ(log.lines[kLogCapacity - 1], "r3998\r");
}

TEST(LogView, ShowsLinesWithOrWithoutNumbers) {
    OperationLogData log;
    for (int i = 1; i <= 12; ++i) {
        AppendLogLine(log, "line" + std::to_string(i) + "\r");
    }
    // The index counts from 0 and the number shown from 1, right-aligned in four places: index 6
    // shows as 7. Of the values tried, only "OFF" hides the numbers; even "XX" shows them. An
    // index past the last line gives an empty text.
    EXPECT_EQ(LogViewLine(log, 6, "ON"), "   7|  line7\r");
    EXPECT_EQ(LogViewLine(log, 11, "XX"), "  12|  line12\r");
    EXPECT_EQ(LogViewLine(log, 6, "OFF"), "line7\r");
    EXPECT_EQ(LogViewLine(log, 12, "ON"), "");

    // With the top at index 10 only two of the 32 view lines have an entry; the others must be
    // empty texts.
    log.LogTopLine = 10;
    const auto texts = LogViewTexts(log, "OFF");
    EXPECT_EQ(texts[0], "line11\r");
    EXPECT_EQ(texts[1], "line12\r");
    EXPECT_EQ(texts[2], "");
    EXPECT_EQ(texts[31], "");

    OperationLogData full;
    for (int i = 0; i < kLogCapacity; ++i) {
        AppendLogLine(full, "f\r");
    }
    // The view now reaches beyond the capacity: its second line would be index 4000, which has no
    // element and has to come back empty.
    full.LogTopLine = kLogCapacity - 1;
    EXPECT_EQ(LogViewLine(full, kLogCapacity - 1, "ON"), "4000|  f\r");
    EXPECT_EQ(LogViewTexts(full, "ON")[1], "");
}

TEST(LogView, ScrollsUntilOnlyTheLastLineShows) {
    OperationLogData log;
    for (int i = 0; i < 3; ++i) {
        AppendLogLine(log, "x\r");
    }
    EXPECT_TRUE(ScrollLogDownOne(log));
    EXPECT_TRUE(ScrollLogDownOne(log));
    // The top stops at the last line, here index 2 of three lines. A step that cannot be made
    // returns false and leaves the top where it is, and the same holds upwards at 0.
    EXPECT_FALSE(ScrollLogDownOne(log));
    EXPECT_EQ(log.LogTopLine, 2);
    EXPECT_TRUE(ScrollLogUpOne(log));
    EXPECT_TRUE(ScrollLogUpOne(log));
    EXPECT_FALSE(ScrollLogUpOne(log));
    EXPECT_EQ(log.LogTopLine, 0);

    // Without lines there is nowhere to go in either direction.
    OperationLogData empty;
    EXPECT_FALSE(ScrollLogDownOne(empty));
    EXPECT_FALSE(ScrollLogUpOne(empty));
}

TEST(LogView, ScrollingTheOperationLogRefreshesTheView) {
    ResetTerminalGlobals();
    AppendLogLine(OperationLog, "a\r");
    AppendLogLine(OperationLog, "b\r");
    RecordingObserver screen;
    ScrollLogDown(screen);
    EXPECT_EQ(OperationLog.LogTopLine, 1);
    // The log has two lines, so this second step down cannot move the view. It still refreshes the
    // screen, which is why three calls are counted below.
    ScrollLogDown(screen);
    ScrollLogUp(screen);
    EXPECT_EQ(OperationLog.LogTopLine, 0);
    EXPECT_EQ(screen.refreshes, 3);
}

TEST(ClearAndReset, EmptyTheLog) {
    OperationLogData log;
    AppendLogLine(log, "a\r");
    AppendLogLine(log, "b\r");
    // Moved by hand, so that clearing has a top line to set back.
    log.LogTopLine = 1;
    ClearLogEntries(log);
    EXPECT_EQ(log.LogLineCount, 0);
    EXPECT_EQ(log.LogTopLine, 0);
    EXPECT_FALSE(log.LogHasLines);
    EXPECT_EQ(log.lines[0], "");
    // Clearing empties the entries but keeps their number, so indexing up to the capacity stays
    // valid afterwards.
    EXPECT_EQ(log.lines.size(), static_cast<size_t>(kLogCapacity));

    ResetTerminalGlobals();
    AppendLogLine(OperationLog, "a\r");
    CommandLine = "CMD";
    CommandCursor = 2;
    // Besides the global log this also empties the command line and puts its cursor back to 0,
    // which ClearLogEntries has no access to through its argument.
    ResetTerminalLog();
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    EXPECT_FALSE(OperationLog.LogHasLines);
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);
    EXPECT_EQ(kClearLogQuestion, "Is it OK to to clear all operation log ?");
}

TEST(CopyLog, PageAndAllTexts) {
    OperationLogData log;
    for (int i = 1; i <= 40; ++i) {
        AppendLogLine(log, "L" + std::to_string(i) + "\r");
    }
    log.LogTopLine = 5;
    std::string page;
    // With the top at index 5 the page starts at L6, and 32 lines on it ends at L37.
    for (int i = 6; i <= 37; ++i) {
        page += "L" + std::to_string(i) + "\r";
    }
    EXPECT_EQ(CopyLogPageText(log, "OFF"), page);
    const std::string all = CopyLogAllText(log, "ON");
    // The first line takes 10 characters with its CR and the next number with its bar and one
    // space another 6, which makes 16.
    EXPECT_EQ(all.substr(0, 16), "   1|  L1\r   2| ");
    // Copied lines end with CR alone.
    EXPECT_EQ(all.find('\n'), std::string::npos);

    OperationLogData ten;
    for (int i = 1; i <= 10; ++i) {
        AppendLogLine(ten, "T\r");
    }
    // A log shorter than the view gives just its own lines, with nothing added to fill the page.
    EXPECT_EQ(CopyLogPageText(ten, "OFF"), Repeat('T', 1) + "\rT\rT\rT\rT\rT\rT\rT\rT\rT\r");
    EXPECT_EQ(CopyLogAllText(OperationLogData{}, "ON"), "");
}

TEST(CopyLog, PutsUnicodeTextOnTheClipboard) {
    ResetTerminalGlobals();
    CurrentSettings.LINE_NUM = "ON";
    // The bytes 0xE9 are Latin-1 and must arrive on the clipboard as U+00E9, one UTF-16 unit each.
    AppendLogLine(OperationLog, "\xE9t\xE9\r");
    FakeClipboard clipboard;
    CopyLogAll(clipboard);
    EXPECT_EQ(clipboard.text, u"   1|  \u00e9t\u00e9\r");
    CopyLogPage(clipboard);
    EXPECT_EQ(clipboard.text, u"   1|  \u00e9t\u00e9\r");

    FakeClipboard unavailable;
    unavailable.available = false;
    CopyLogAll(unavailable); // nothing happens, nothing is reported
    EXPECT_FALSE(unavailable.hasText);
}

TEST(ReportLogFull, ShowsItsTextThroughTheScreen) {
    RecordingObserver screen;
    ReportLogFull(screen);
    // Comparing the whole vector also checks that the text was shown exactly once.
    EXPECT_EQ(screen.logFullTexts,
              std::vector<std::string>{"Error: No remaining memory for log buffer"});
}

} // namespace

TEST(TerminalTitle, NamesPortStateLengthModeAndLinesShown) {
    struct Case {
        const char* name;
        const char* port;
        bool connected;
        const char* inputMax;
        bool overwrite;
        int lines;
        int top;
        const char* title;
    };
    // A port that is not connected gets "-NC", except "NONE", which stands alone. An unknown
    // INPUT_MAX leaves nothing before the hyphen. The range appears only when the log has lines:
    // top index 8 with 40 lines shows 9 to 40, counted from 1.
    const Case cases[] = {
        {"no_port_empty_log", "NONE", false, "N", false, 0, 0,
         "Vexal - Terminal Screeen (NONE)  N- INS"},
        {"connected", "COM7", true, "M", false, 0, 0, "Vexal - Terminal Screeen (COM7)  M- INS"},
        {"not_connected", "COM7", false, "W", true, 0, 0,
         "Vexal - Terminal Screeen (COM7-NC)  W- OVR"},
        {"unknown_length", "COM3", true, "X", false, 0, 0,
         "Vexal - Terminal Screeen (COM3)  - INS"},
        {"with_lines", "COM12", true, "N", false, 40, 8,
         "Vexal - Terminal Screeen (COM12)  N- INS  [ 9-40  ]"},
    };
    for (const Case& c : cases) {
        SettingsRecord settings;
        settings.COM_PORT = c.port;
        settings.INPUT_MAX = c.inputMax;
        OperationLogData log;
        for (int i = 0; i < c.lines; ++i) {
            AppendLogLine(log, "x\r");
        }
        // Set after the lines are added, because appending moves the top line along with the end
        // of the log.
        log.LogTopLine = c.top;
        EXPECT_EQ(TerminalTitleText(settings, c.connected, c.overwrite, log), c.title) << c.name;
    }
}
