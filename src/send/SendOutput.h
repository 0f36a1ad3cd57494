// What one exchange prints: the reply on standard output (rendered as the operation log shows
// it, or the raw bytes), the log's status line on standard error.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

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
