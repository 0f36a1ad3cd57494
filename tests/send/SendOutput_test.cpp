/*
 * Checks what vexal-send prints for a reply and how it cuts its input into lines, without a port
 * or a device. The tests fill the reply fields of a PortSession by hand, in the state an exchange
 * would leave them, and compare the text for standard output, the text for standard error and the
 * exit status. Rendered output comes from the reply text, raw output from the bytes in the buffer,
 * so both must be set before an outcome is described. The line reader is fed through a real pipe.
 */
#include "send/SendOutput.h"

#include "send/SendExit.h"
#include "send/SendInput.h"
#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

TEST(RenderReplyLines, AsTheLogRendersWithoutCutting) {
    struct Case {
        const char* what;
        std::string reply; // replyText as the reply check leaves it
        const char* delimiter;
        std::string lines;
    };
    const std::string longLine(100, 'x');
    // The reply text separates its lines with CR whatever the delimiter is, and CRs at the end
    // collapse into one line end. The delimiter matters for an LF after the last CR: CRLF drops
    // it, CR shows it as <LF>.
    const std::vector<Case> cases = {
        {"one line", "OK\r", "CR", "OK\n"},
        {"control and high bytes by name",
         "A\x07"
         "B\x7f\xe9\r",
         "CR", "A<BEL>B<DEL><0xe9>\n"},
        {"a line longer than the screen stays whole", longLine + "\r", "CR", longLine + "\n"},
        {"one line per CR, empty lines kept", "A\r\rB\r", "CR", "A\n\nB\n"},
        {"several CRs at the end give one", "OK\r\r\r", "CR", "OK\n"},
        {"no CR at the end gets one", "OK", "CR", "OK\n"},
        {"an empty reply is one empty line", "\r", "CR", "\n"},
        {"an LF after CR is named on a line of its own", "OK\r\n", "CR", "OK\n<LF>\n"},
        {"CRLF: the LF goes", "OK\r\n", "CRLF", "OK\n"},
        {"STX_ETX: the reply check made ETX a CR", "\x02OK\r", "STX_ETX", "OK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenderReplyLines(c.reply, c.delimiter), c.lines);
    }
}

// A session whose transaction fields hold what the worker and the reply check left.
void StoreReply(PortSession& session, const std::string& bytes, int received, std::string text) {
    // Clearing the buffer first keeps bytes of an earlier, longer reply from following the new
    // ones.
    std::fill(session.replyBuffer.begin(), session.replyBuffer.end(), '\0');
    std::copy(bytes.begin(), bytes.end(), session.replyBuffer.begin());
    // The session stores one less than the number of bytes read: six bytes are stored as 5.
    session.receivedLength = received - 1;
    session.replyText = std::move(text);
}

TEST(DescribeExchange, WhatEachOutcomePrints) {
    SettingsRecord settings = DefaultSettingsRecord(); // CR, 1K
    PortSession session;
    struct Case {
        const char* what;
        int status;
        bool raw;
        std::string out;
        std::string err;
        int exitStatus;
    };
    const std::string kept(1024, 'D');
    const std::vector<Case> cases = {
        {"ok", StatusOk, false, "AB\n", "", ExitOk},
        {"ok raw: every byte read, NUL included", StatusOk, true, "AB\0CD\r"s, "", ExitOk},
        {"time-out", StatusTimeout, false, "", "Error: Response Timeout Error\n", ExitTimeout},
        {"no data", StatusNoData, true, "", "Error: Received Invalid Data\n", ExitNoData},
        {"communication error", StatusCommError, false, "", "Error: Communication Error\n",
         ExitCommError},
    };
    // The s suffix keeps the bytes after the NUL in the literal. Six bytes were read, but the text
    // ends at the NUL, so the rendered case prints AB and the raw case all six bytes.
    StoreReply(session, "AB\0CD\r"s, 6, "AB");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExchangeOutput output = DescribeExchange(c.status, session, settings, c.raw);
        EXPECT_EQ(output.out, c.out);
        EXPECT_EQ(output.err, c.err);
        EXPECT_EQ(output.exitStatus, c.exitStatus);
    }

    // 1026 bytes read with "1K": the first 1024 are kept.
    StoreReply(session, kept, 1026, kept);
    // The message prints the stored length, 1026 - 1 = 1025, beside the limit of 1024. The line of
    // three dots marks the cut in rendered output only; the raw bytes get no mark.
    const ExchangeOutput rendered = DescribeExchange(StatusOverflow, session, settings, false);
    EXPECT_EQ(rendered.out, kept + "\n...\n");
    EXPECT_EQ(rendered.err, "Error: Receive Buffer Overflow > 1025 (MAX. 1024)\n");
    EXPECT_EQ(rendered.exitStatus, ExitOverflow);
    const ExchangeOutput raw = DescribeExchange(StatusOverflow, session, settings, true);
    EXPECT_EQ(raw.out, kept);
    EXPECT_EQ(raw.err, rendered.err);
}

TEST(LineReader, LinesOfAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = "ID?\r\nECHO a\n\nlast";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The reader sees the end of its input only when the write end is closed; left open, the loop
    // would wait for ever after the last line.
    close(fds[1]);
    LineReader reader(fds[0]);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line) == LineReader::Result::Line) {
        lines.push_back(line);
    }
    close(fds[0]);
    // The empty line is kept as an empty string, and "last" is returned although no line feed ends
    // it.
    EXPECT_EQ(lines, (std::vector<std::string>{"ID?", "ECHO a", "", "last"}));
}

} // namespace
