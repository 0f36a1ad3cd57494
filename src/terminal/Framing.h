// How a command becomes bytes on the line, how long a reply may be, how the reply's delimiter
// bytes are handled, and which outcome a transaction has. Texts are 8-bit (Latin-1) byte
// strings held in std::string; nothing is escaped or translated.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

#include <array>
#include <string>
#include <string_view>

// The outcome of one transaction (a signed integer; StatusLogFull is SendCommand's own).
enum ResponseStatus : int {
    StatusCommError = -1,
    StatusOk = 0,
    StatusTimeout = 1,
    StatusNoData = 2,
    StatusOverflow = 3,
    StatusAborted = 4,
    StatusLogFull = 255,
};

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kLf = 0x0A;
inline constexpr char kCr = 0x0D;

// One row of the DELIMITER table: the bytes around the command and the byte the write ends on.
struct DelimiterFrame {
    std::string_view delimiter; // the DELIMITER value; empty in the fallback row
    std::string_view before;
    std::string_view after;
    char endByte;
};

// "CR", "LF", "CRLF", "STX_ETX", then the row for any other value.
extern const std::array<DelimiterFrame, 5> kDelimiterTable;
const DelimiterFrame& LookupDelimiter(std::string_view delimiter);

struct FramedCommand {
    std::string frame;
    char endByte;
};
// The frame of `command` for the DELIMITER of `settings`, and its EndByte.
FramedCommand FrameCommand(const SettingsRecord& settings, std::string_view command);
// Whether WritePortText sends the frame: its EndByte lies within the first kMaxWriteBytes bytes.
bool FrameFitsOneWrite(const FramedCommand& framed);

// One row of the COM_BUF table.
struct ReceiveLimit {
    std::string_view comBuf; // empty in the fallback row
    int limit;               // reply limit in bytes
    std::string_view overflowSuffix;
    int timeoutBase; // B of the response time-out formula
};

// "1K", "2K", "6K", then the row for any other value.
extern const std::array<ReceiveLimit, 4> kReceiveLimitTable;
const ReceiveLimit& LookupReceiveLimit(std::string_view comBuf);

// INPUT_MAX "N", "M", "W" give 48, 56, 64; any other value gives 0.
int MaxCommandLength(std::string_view inputMax);

// The worker's one read: at most this many bytes, so the reply buffer (kReplyBufferSize of the
// session) always has room for the terminating NUL.
inline constexpr int kReadSize = kReplyBufferSize - 1;

// Worker status values besides StatusOverflow (3): a reply that fits, and a failed read.
inline constexpr int kWorkerReplyFits = 0;
inline constexpr int kWorkerReadFailed = -1;

// The worker's limit check on n received bytes: copies the first min(n, limit or n) bytes into
// `replyBuffer` (kReplyBufferSize bytes) followed by a NUL, sets `receivedLength` to n - 1 and
// returns the worker status: 3 when limit < n - 1, else 0. n is at most kReadSize.
int ApplyReceiveLimit(const char* received, int n, int limit, char* replyBuffer,
                      int& receivedLength);

// First delimiter stage (judging the reply) and second stage (preparing it for the log).
std::string ApplyFirstDelimiterStage(std::string text, std::string_view delimiter);
std::string ApplySecondDelimiterStage(std::string text, std::string_view delimiter);

// Judges a finished worker's results: `replyBuffer` is NUL-terminated. Sets `replyText` as the
// reply check says (the working copy on StatusOk, the text up to the first NUL otherwise).
ResponseStatus JudgeReply(int workerStatus, const char* replyBuffer, std::string_view delimiter,
                          std::string& replyText);

// The log text of an unsuccessful status ("Error: Response Timeout Error", ...); empty for
// StatusOk, StatusOverflow and StatusLogFull.
std::string_view StatusLogText(int status);

// "Error: Receive Buffer Overflow > " + receivedLength + the COM_BUF suffix.
std::string OverflowLogText(int receivedLength, std::string_view comBuf);
