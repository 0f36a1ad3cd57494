/*
 * Turns a command into the bytes to write, and the bytes of a reply into an outcome and a text,
 * with small constant tables keyed by settings values. ApplyReceiveLimit fills the reply buffer
 * and gives a worker status; JudgeReply takes both and runs the first delimiter stage on the text.
 * The second stage belongs to preparing the log text, and it gets text that has passed the first
 * stage only when the outcome was StatusOk. No state is kept between calls.
 */
#include "terminal/Framing.h"

#include <algorithm>
#include <cstring>

// The row for unlisted values must stay last, and each endByte is the last byte of after: for CRLF
// that is LF, not CR.
const std::array<DelimiterFrame, 5> kDelimiterTable = {{
    {"CR", "", "\r", kCr},
    {"LF", "", "\n", kLf},
    {"CRLF", "", "\r\n", kLf},
    {"STX_ETX", "\x02", "\x03", kEtx},
    {"", "", "\r", kCr},
}};

// An unlisted COM_BUF gets the limit and suffix of the 1K row but the timeoutBase of the 2K row.
const std::array<ReceiveLimit, 4> kReceiveLimitTable = {{
    {"1K", 1024, " (MAX. 1024)", 1024},
    {"2K", 2048, " (MAX. 2048)", 2048},
    {"6K", 6144, " (MAX. 6144)", 6144},
    {"", 1024, " (MAX. 1024)", 2048},
}};

namespace {

struct CommandLengthRow {
    std::string_view inputMax;
    int length;
};
constexpr std::array<CommandLengthRow, 3> kCommandLengthTable = {{
    {"N", 48},
    {"M", 56},
    {"W", 64},
}};

struct StatusTextRow {
    int status;
    std::string_view text;
};
constexpr std::array<StatusTextRow, 4> kStatusTextTable = {{
    {StatusTimeout, "Error: Response Timeout Error"},
    {StatusNoData, "Error: Received Invalid Data"},
    {StatusCommError, "Error: Communication Error"},
    {StatusAborted, "Warning: Aborted by ESC Key"},
}};

// The last row of each table is the one for values it does not list.
template <typename Table>
const typename Table::value_type& LookupWithFallback(const Table& table, std::string_view key,
                                                     std::string_view Table::value_type::*field) {
    // The search stops before the last row. Without a match find_if returns last itself, which is
    // the fallback row, so a table needs at least one row.
    auto last = table.end() - 1;
    auto found =
        std::find_if(table.begin(), last, [&](const auto& row) { return row.*field == key; });
    return *found;
}

void RemoveByte(std::string& text, char byte) {
    std::erase(text, byte);
}

void ReplaceByte(std::string& text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
}

} // namespace

const DelimiterFrame& LookupDelimiter(std::string_view delimiter) {
    return LookupWithFallback(kDelimiterTable, delimiter, &DelimiterFrame::delimiter);
}

FramedCommand FrameCommand(const SettingsRecord& settings, std::string_view command) {
    const DelimiterFrame& row = LookupDelimiter(settings.DELIMITER);
    std::string frame;
    frame.reserve(row.before.size() + command.size() + row.after.size());
    frame.append(row.before).append(command).append(row.after);
    return {std::move(frame), row.endByte};
}

bool FrameFitsOneWrite(const FramedCommand& framed) {
    // find gives the first end byte, which may lie inside the command itself.
    const std::size_t end = framed.frame.find(framed.endByte);
    return end != std::string::npos && end < static_cast<std::size_t>(kMaxWriteBytes);
}

const ReceiveLimit& LookupReceiveLimit(std::string_view comBuf) {
    return LookupWithFallback(kReceiveLimitTable, comBuf, &ReceiveLimit::comBuf);
}

int MaxCommandLength(std::string_view inputMax) {
    for (const CommandLengthRow& row : kCommandLengthTable) {
        if (row.inputMax == inputMax) {
            return row.length;
        }
    }
    // WrapReplyLines takes 0 as no width and leaves the lines uncut.
    return 0;
}

int ApplyReceiveLimit(const char* received, int n, int limit, char* replyBuffer,
                      int& receivedLength) {
    // Keeps the copy and the NUL inside replyBuffer, whose last index is kReadSize.
    n = std::clamp(n, 0, kReadSize);
    // The count held against the limit is n - 1: the last byte is normally the delimiter, so a
    // reply of limit + 1 bytes still fits.
    const bool overflow = limit < n - 1;
    // With limit 1024, 1025 bytes are all kept; 1026 are an overflow, of which 1024 are kept while
    // receivedLength becomes 1025.
    const int kept = overflow ? std::max(limit, 0) : n;
    if (kept > 0) {
        std::memcpy(replyBuffer, received, static_cast<size_t>(kept));
    }
    replyBuffer[kept] = '\0';
    receivedLength = n - 1;
    return overflow ? StatusOverflow : kWorkerReplyFits;
}

// Leaves CR as the only line end: under CRLF "A\r\nB\r\n" becomes "A\rB\r". For CR and unlisted
// values the text stays as it is.
std::string ApplyFirstDelimiterStage(std::string text, std::string_view delimiter) {
    if (delimiter == "STX_ETX") {
        RemoveByte(text, kStx);
        ReplaceByte(text, kEtx, kCr);
    } else if (delimiter == "LF") {
        ReplaceByte(text, kLf, kCr);
    } else if (delimiter == "CRLF") {
        RemoveByte(text, kLf);
    }
    return text;
}

// Text from the first stage may already end with a CR, so the one added here can be a second;
// PrepareReplyText reduces them to one.
std::string ApplySecondDelimiterStage(std::string text, std::string_view delimiter) {
    if (delimiter == "STX_ETX") {
        RemoveByte(text, kStx);
        RemoveByte(text, kEtx);
        text.push_back(kCr);
    } else if (delimiter == "CRLF") {
        RemoveByte(text, kLf);
        text.push_back(kCr);
    }
    return text;
}

ResponseStatus JudgeReply(int workerStatus, const char* replyBuffer, std::string_view delimiter,
                          std::string& replyText) {
    if (workerStatus == kWorkerReadFailed) {
        // replyText keeps its earlier content here.
        return StatusCommError;
    }
    // A NUL inside a reply ends the reply text there.
    replyText.assign(replyBuffer, strnlen(replyBuffer, kReplyBufferSize));
    std::string working = ApplyFirstDelimiterStage(replyText, delimiter);
    // Tested before the overflow, so an overflow whose text starts with a NUL is StatusNoData.
    if (working.empty()) {
        return StatusNoData;
    }
    if (workerStatus == StatusOverflow) {
        return StatusOverflow;
    }
    replyText = std::move(working);
    return StatusOk;
}

std::string_view StatusLogText(int status) {
    for (const StatusTextRow& row : kStatusTextTable) {
        if (row.status == status) {
            return row.text;
        }
    }
    return {};
}

// receivedLength is one less than the bytes read: 1026 bytes under "1K" give "Error: Receive
// Buffer Overflow > 1025 (MAX. 1024)".
std::string OverflowLogText(int receivedLength, std::string_view comBuf) {
    std::string text = "Error: Receive Buffer Overflow > ";
    text += std::to_string(receivedLength);
    text += LookupReceiveLimit(comBuf).overflowSuffix;
    return text;
}
