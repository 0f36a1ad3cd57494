/*
 * Checks how a command is framed for sending and how the received bytes are limited, converted and
 * judged, with tables of cases and no port or device. On the receiving side the COM_BUF value
 * gives a limit, ApplyReceiveLimit holds the byte count against it and leaves a NUL-ended buffer
 * with a worker status, and JudgeReply turns these two and the delimiter into a response status
 * and a reply text. The two delimiter stages are checked separately, since they treat CRLF
 * differently. The last test covers the texts that the log shows for the outcomes. No state passes
 * from one case to the next.
 */
#include "terminal/Framing.h"

#include "TerminalTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The texts are std::string because they may hold any byte. In each row of the table endByte is
// the last byte of the frame, so for CRLF it is the LF and not the CR.
struct FrameCase {
    const char* name;
    std::string delimiter;
    std::string command;
    std::string frame;
    char endByte;
};

TEST(FrameCommand, BuildsTheFrameOfEveryDelimiter) {
    // An unknown or empty delimiter falls back to CR, and an empty command still sends its
    // delimiter bytes. A CR inside the command is not taken for the end: "\x01\xff\r" goes out
    // with a second CR behind it.
    const std::vector<FrameCase> cases = {
        {"crlf_id", "CRLF", "ID?", "\x49\x44\x3F\x0D\x0A"s, kLf},
        {"stx_etx_letter", "STX_ETX", "A", "\x02\x41\x03"s, kEtx},
        {"cr", "CR", "ID?", "ID?\r", kCr},
        {"lf", "LF", "ID?", "ID?\n", kLf},
        {"unknown_value_is_cr", "XYZ", "ID?", "ID?\r", kCr},
        {"empty_value_is_cr", "", "ID?", "ID?\r", kCr},
        {"empty_command_cr", "CR", "", "\r", kCr},
        {"empty_command_stx_etx", "STX_ETX", "", "\x02\x03"s, kEtx},
        {"bytes_go_out_unchanged", "CR", "\x01\xff\r"s, "\x01\xff\r\r"s, kCr},
    };
    for (const FrameCase& c : cases) {
        SettingsRecord settings = TestSettings(c.delimiter);
        const FramedCommand framed = FrameCommand(settings, c.command);
        EXPECT_EQ(framed.frame, c.frame) << c.name;
        EXPECT_EQ(framed.endByte, c.endByte) << c.name;
    }
}

TEST(ReceiveLimitTable, GivesLimitSuffixAndTimeoutBase) {
    struct Row {
        const char* comBuf;
        int limit;
        const char* suffix;
        int base;
    };
    // The last two rows are values the table does not know. They get the limit of "1K" but the
    // time-out base of "2K", so the base cannot be derived from the limit.
    const std::array<Row, 5> rows = {{
        {"1K", 1024, " (MAX. 1024)", 1024},
        {"2K", 2048, " (MAX. 2048)", 2048},
        {"6K", 6144, " (MAX. 6144)", 6144},
        {"4K", 1024, " (MAX. 1024)", 2048},
        {"", 1024, " (MAX. 1024)", 2048},
    }};
    for (const Row& r : rows) {
        const ReceiveLimit& limit = LookupReceiveLimit(r.comBuf);
        EXPECT_EQ(limit.limit, r.limit) << r.comBuf;
        EXPECT_EQ(limit.overflowSuffix, r.suffix) << r.comBuf;
        EXPECT_EQ(limit.timeoutBase, r.base) << r.comBuf;
    }
}

TEST(MaxCommandLength, FollowsInputMax) {
    EXPECT_EQ(MaxCommandLength("N"), 48);
    EXPECT_EQ(MaxCommandLength("M"), 56);
    EXPECT_EQ(MaxCommandLength("W"), 64);
    // The letters are matched exactly, and a value that is not known allows no characters at all.
    EXPECT_EQ(MaxCommandLength("n"), 0);
    EXPECT_EQ(MaxCommandLength(""), 0);
}

TEST(ApplyReceiveLimit, HoldsNMinusOneAgainstTheLimit) {
    struct Case {
        const char* name;
        int n;
        int limit;
        int status;
        int kept;
    };
    // The limit is compared with n - 1. For n = 1025 that is 1024, which is not above 1024, so all
    // 1025 bytes are kept; for n = 1026 it is 1025, which overflows, and only the first 1024 are
    // kept.
    const std::vector<Case> cases = {
        {"limit_plus_one_fits", 1025, 1024, kWorkerReplyFits, 1025},
        {"limit_plus_two_overflows", 1026, 1024, StatusOverflow, 1024},
        {"much_longer_overflows", 8191, 6144, StatusOverflow, 6144},
        {"short_reply", 3, 1024, kWorkerReplyFits, 3},
        {"nothing_read", 0, 1024, kWorkerReplyFits, 0},
    };
    std::string received(kReadSize, 'x');
    for (int i = 0; i < kReadSize; ++i) {
        // Running through the alphabet makes a copy that starts at the wrong place differ from the
        // expected text.
        received[static_cast<size_t>(i)] = static_cast<char>('A' + i % 26);
    }
    for (const Case& c : cases) {
        std::array<char, kReplyBufferSize> buffer;
        // The filler is not a NUL, so the NUL found after the kept bytes must have been written by
        // the call.
        buffer.fill('#');
        int receivedLength = 12345;
        const int status =
            ApplyReceiveLimit(received.data(), c.n, c.limit, buffer.data(), receivedLength);
        EXPECT_EQ(status, c.status) << c.name;
        // The length is stored as n - 1 on overflow as well, without being cut to the limit; when
        // nothing was read it is -1.
        EXPECT_EQ(receivedLength, c.n - 1) << c.name;
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(c.kept)),
                  received.substr(0, static_cast<size_t>(c.kept)))
            << c.name;
        EXPECT_EQ(buffer[static_cast<size_t>(c.kept)], '\0') << c.name;
    }
}

TEST(DelimiterStages, FirstStageTable) {
    struct Case {
        const char* delimiter;
        std::string in;
        std::string out;
    };
    // STX is dropped and ETX becomes CR; with LF each line feed becomes CR; with CRLF the line
    // feeds are dropped, so "OK\r\n\n" leaves "OK\r". CR and unknown delimiters change nothing.
    const std::vector<Case> cases = {
        {"STX_ETX", "\x02OK\x03\x02X\x03"s, "OK\rX\r"},
        {"CR", "OK\r\n", "OK\r\n"},
        {"LF", "OK\nA\n", "OK\rA\r"},
        {"CRLF", "OK\r\n\n", "OK\r"},
        {"other", "\x02OK\x03\n"s, "\x02OK\x03\n"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyFirstDelimiterStage(c.in, c.delimiter), c.out) << c.delimiter;
    }
}

TEST(DelimiterStages, SecondStageTable) {
    struct Case {
        const char* delimiter;
        std::string in;
        std::string out;
    };
    // For CRLF this stage turns a line feed into CR where the first stage drops it, so "OK\r\n"
    // gives two CRs here and one there.
    const std::vector<Case> cases = {
        {"STX_ETX", "\x02OK\x03"s, "OK\r"},
        {"CRLF", "OK\r\n", "OK\r\r"},
        {"CR", "OK\r\n", "OK\r\n"},
        {"LF", "OK\r", "OK\r"},
        {"other", "OK", "OK"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplySecondDelimiterStage(c.in, c.delimiter), c.out) << c.delimiter;
    }
}

TEST(JudgeReply, JudgesTheWorkersResults) {
    struct Case {
        const char* name;
        int workerStatus;
        std::string buffer; // a NUL is added after it
        const char* delimiter;
        ResponseStatus status;
        std::string replyText;
    };
    // The status depends on what the delimiter stage leaves: two LFs with CRLF, or two STX with
    // STX_ETX, leave nothing and count as no data, even after an overflow. In those cases, and on
    // an overflow with text, replyText gets the raw bytes. A failed read does not touch it.
    const std::vector<Case> cases = {
        {"failed_read", kWorkerReadFailed, "OK\r", "CR", StatusCommError, "untouched"},
        {"ok", kWorkerReplyFits, "OK\r", "CR", StatusOk, "OK\r"},
        {"nul_ends_the_text", kWorkerReplyFits, "AB\0CD\r"s, "CR", StatusOk, "AB"},
        {"single_cr_is_ok", kWorkerReplyFits, "\r", "CR", StatusOk, "\r"},
        {"stx_etx_empty_frame_is_ok", kWorkerReplyFits, "\x02\x03"s, "STX_ETX", StatusOk, "\r"},
        {"crlf_only_lf_is_no_data", kWorkerReplyFits, "\n\n", "CRLF", StatusNoData, "\n\n"},
        {"nothing_read", kWorkerReplyFits, "", "CR", StatusNoData, ""},
        {"overflow_keeps_raw_text", StatusOverflow, "A\nB", "LF", StatusOverflow, "A\nB"},
        {"overflow_of_removed_bytes_is_no_data", StatusOverflow, "\x02\x02"s, "STX_ETX",
         StatusNoData, "\x02\x02"s},
        {"lf_kept_with_cr", kWorkerReplyFits, "OK\r\n", "CR", StatusOk, "OK\r\n"},
    };
    for (const Case& c : cases) {
        // The zeros supply the NUL after the copied bytes. Copying by iterators also carries over
        // a NUL inside the text, which the case "nul_ends_the_text" needs.
        std::array<char, kReplyBufferSize> buffer{};
        std::copy(c.buffer.begin(), c.buffer.end(), buffer.begin());
        std::string replyText = "untouched";
        EXPECT_EQ(JudgeReply(c.workerStatus, buffer.data(), c.delimiter, replyText), c.status)
            << c.name;
        EXPECT_EQ(replyText, c.replyText) << c.name;
    }
}

TEST(StatusTexts, EveryUnsuccessfulOutcomeHasItsText) {
    EXPECT_EQ(StatusLogText(StatusTimeout), "Error: Response Timeout Error");
    EXPECT_EQ(StatusLogText(StatusNoData), "Error: Received Invalid Data");
    EXPECT_EQ(StatusLogText(StatusCommError), "Error: Communication Error");
    EXPECT_EQ(StatusLogText(StatusAborted), "Warning: Aborted by ESC Key");
    EXPECT_EQ(StatusLogText(StatusOk), "");
    // The first number is the stored length, already one less than the bytes read; the suffix
    // comes from COM_BUF, and an unknown value gets that of "1K".
    EXPECT_EQ(OverflowLogText(1025, "1K"), "Error: Receive Buffer Overflow > 1025 (MAX. 1024)");
    EXPECT_EQ(OverflowLogText(8190, "6K"), "Error: Receive Buffer Overflow > 8190 (MAX. 6144)");
    EXPECT_EQ(OverflowLogText(2000, "bad"), "Error: Receive Buffer Overflow > 2000 (MAX. 1024)");
}

} // namespace
