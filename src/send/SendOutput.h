// What one exchange prints: the reply on standard output (rendered as the operation log shows
// it, or the raw bytes), the log's status line on standard error.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// The reply as the log renders it, without cutting long lines: the second delimiter stage,
// control bytes by name, exactly one CR at the end; each CR-separated line then ends with a
// line feed instead ("OK\r" gives "OK\n", an empty reply one empty line).
std::string RenderReplyLines(std::string replyText, std::string_view delimiter);

// The log's status line of an unsuccessful exchange ("Error: Response Timeout Error",
// "Error: Receive Buffer Overflow > 1025 (MAX. 1024)"); empty for StatusOk.
std::string ExchangeStatusLine(int status, int receivedLength, std::string_view comBuf);

struct ExchangeOutput {
    std::string out; // for standard output
    std::string err; // for standard error: the status line and a line feed, or nothing
    int exitStatus;  // SendExitStatus of this exchange
};

// The output of a finished exchange (RunTransaction's status and the session's transaction
// fields). An overflow prints the part of the reply that was kept: rendered and followed by
// "..." as in the log, or with raw the bytes kept. A failed exchange prints nothing on standard
// output.
ExchangeOutput DescribeExchange(int status, const PortSession& session,
                                const SettingsRecord& settings, bool raw);

// Standard output of a run's replies. To a terminal, or with --line-buffered, each text is
// written at once. To a pipe or a file, the texts of exchanges that follow each other quickly
// are gathered and written together, so a run at the line's limit does not wake the pipe's
// reader once per reply: gathered text goes out when it reaches kBlockBytes, when its oldest
// part is kHoldNs old, with the text of an exchange that itself took kHoldNs or longer, and at
// every Flush (before each pause, each wait for input, each message on standard error and the
// reports at the end). A reply is thus written at the latest when the exchange after it ends.
class ReplyOutput {
public:
    static constexpr size_t kBlockBytes = 4096;
    static constexpr int64_t kHoldNs = 20000000;

    // lock, when given, is held for each write (the one standard output of several ports).
    ReplyOutput(int fd, bool eachAtOnce, std::mutex* lock = nullptr);
    ReplyOutput(const ReplyOutput&) = delete;
    ReplyOutput& operator=(const ReplyOutput&) = delete;

    void setLock(std::mutex* lock) { lock_ = lock; }
    // Takes text (whole lines); false when a write it made failed.
    bool Write(std::string_view text, int64_t exchangeNs);
    // Writes what is gathered; false when that write failed.
    bool Flush();

private:
    int fd_;
    bool eachAtOnce_;
    std::mutex* lock_;
    std::string held_;
    int64_t heldSinceNs_ = 0;
};
