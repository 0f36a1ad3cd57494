// The exchange log: one JSON object a line (JSON Lines) per command and its reply, with the time
// the frame was written, the port, the command, the reply rendered and as hex bytes, the status,
// the round-trip time and what ended the reply. Written by vexal-send --log and by
// vexal --exchange-log for every transaction of the terminal screen.
#pragma once

#include "serial/PortSession.h"
#include "settings/AtomicFileWriter.h"
#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// The status of an exchange whose reply came but did not meet what was expected of it; beside
// the ResponseStatus values.
inline constexpr int kExchangeExpectFailed = 1000;
// The response value of a status no exchange ends with (the service answered without one).
inline constexpr int kExchangeNotRun = -1000;

// Every way an exchange can end, on the exchange log, in vexal-send's reports and in the
// exchange service's replies: the statuses of an exchange that ran, then those of a request the
// service answered without running it.
enum class ExchangeStatus {
    Ok,           // (ran) the reply came
    Timeout,      // (ran) response time-out
    NoData,       // (ran) no data
    Overflow,     // (ran) reply longer than the receive limit
    CommError,    // (ran) the read failed
    Aborted,      // (ran) the user held Esc
    ExpectFailed, // (ran) the reply came but did not meet what was expected
    NoPort,       // Vexal has no port connected
    OtherPort,    // Vexal holds a port other than the one asked for
    Busy,         // too many clients; nothing ran
    Refused,      // the client belongs to another user
    BadRequest,   // the request could not be read; the connection closes
    Closing,      // Vexal ended before the exchange ran
};

struct ExchangeStatusRow {
    ExchangeStatus status;
    int response; // the ResponseStatus (or kExchangeExpectFailed) of an exchange that ran;
                  // kExchangeNotRun for the service's own answers
    std::string_view name;
};

// The one table of the status names: the exchange log, the statistics, the script's "status"
// expectation and the exchange service's messages all read it.
inline constexpr auto kExchangeStatusTable = std::to_array<ExchangeStatusRow>({
    {ExchangeStatus::Ok, StatusOk, "ok"},
    {ExchangeStatus::Timeout, StatusTimeout, "timeout"},
    {ExchangeStatus::NoData, StatusNoData, "no-data"},
    {ExchangeStatus::Overflow, StatusOverflow, "overflow"},
    {ExchangeStatus::CommError, StatusCommError, "comm-error"},
    {ExchangeStatus::Aborted, StatusAborted, "aborted"},
    {ExchangeStatus::ExpectFailed, kExchangeExpectFailed, "expect-failed"},
    {ExchangeStatus::NoPort, kExchangeNotRun, "no-port"},
    {ExchangeStatus::OtherPort, kExchangeNotRun, "other-port"},
    {ExchangeStatus::Busy, kExchangeNotRun, "busy"},
    {ExchangeStatus::Refused, kExchangeNotRun, "refused"},
    {ExchangeStatus::BadRequest, kExchangeNotRun, "bad-request"},
    {ExchangeStatus::Closing, kExchangeNotRun, "closing"},
});

struct ExchangeNameRow {
    int value;
    std::string_view name;
};
// The ways a reply ends, as the log and the service's replies name them.
extern const std::array<ExchangeNameRow, 4> kReplyEndNames;

// The name of an exchange's outcome (a ResponseStatus or kExchangeExpectFailed): "ok",
// "timeout", "no-data", "overflow", "comm-error", "aborted", "expect-failed"; any other value is
// a "comm-error".
std::string_view ExchangeStatusName(int status);
// The outcome of one of those names; false for any other text (the service's own names too).
bool ExchangeStatusOfName(std::string_view name, int& status);
// Any status's name, and back (false for a name not in the table).
std::string_view ExchangeStatusText(ExchangeStatus status);
bool ExchangeStatusOfText(std::string_view name, ExchangeStatus& status);
// The status of an exchange that ran, from its ResponseStatus; CommError for any other value.
ExchangeStatus ExchangeStatusOfResponse(int responseStatus);
// "gap", "delimiter", "buffer-full", "total-timeout" for a ReadEnd; empty for any other value.
std::string_view ReplyEndName(int readEnd);
// The ReadEnd of one of those names; false for any other text.
bool ReplyEndOfName(std::string_view name, int& readEnd);

// The bytes as lower-case hex digit pairs, separator between two pairs; and back from pairs
// with no separator, either case: false for an odd length or a non-hex digit.
std::string BytesToHex(std::string_view bytes, std::string_view separator = {});
bool HexToBytes(std::string_view hex, std::string& bytes);

struct ExchangeRecord {
    std::chrono::system_clock::time_point written; // when the frame was written
    std::string port;                              // COM_PORT
    std::string path;                              // the device path of the port table
    std::string command;                           // as sent, unframed (8-bit Latin-1)
    std::string reply;        // as the log renders it, CR-separated lines joined by LF
    std::string replyBytes;   // the bytes received and kept
    int status = 0;           // a ResponseStatus or kExchangeExpectFailed
    int64_t roundTripUs = -1; // from the write to the reply's last byte; -1 without a reply byte
    int replyEnd = -1;        // a ReadEnd; -1 when no read ended the reply
    std::string expected;     // what was expected of the reply; empty when nothing was
};

// The reply as the log renders it (the second delimiter stage, control bytes by name), its
// CR-separated lines joined by LF, no line feed at the end and no cutting to a width.
std::string RenderReplyText(std::string replyText, std::string_view delimiter);
// The bytes the worker kept of the reply: all it read, or the first COM_BUF bytes of an
// overflow; nothing after a failed read, a time-out or an abort.
std::string KeptReplyBytes(const PortSession& session, const SettingsRecord& settings, int status);

// From the write of the frame to the reply's last byte, in microseconds, for an exchange that
// ended with status and whose transaction fields are in session; -1 when no reply byte came
// (time-out, failed read, abort).
int64_t ReplyRoundTripUs(const PortSession& session, int status);

// The record of an exchange that has just ended: status is RunTransaction's result, the
// session's transaction fields hold the reply and its timing.
ExchangeRecord RecordExchange(const PortSession& session, const SettingsRecord& settings,
                              std::string_view command, int status, std::string_view portPath);

// ISO 8601 local time with milliseconds and the UTC offset: "2026-12-18T23:40:01.250+01:00".
std::string FormatLogTime(std::chrono::system_clock::time_point time);
// One line of the log: the JSON object and a line feed. Texts are turned from Latin-1 to UTF-8.
std::string FormatExchangeLine(const ExchangeRecord& record);

// Told of every command the terminal screen sends (SendCommand), around its transaction: the
// running Vexal's exchange service lets the line fall quiet after another source's exchange,
// reports an exchange log that cannot be written, and hands each exchange to its subscribers.
// Installed by the program (TypedExchanges in TerminalGlobals.h); none in vexal-send.
class TypedExchangeWatch {
public:
    virtual ~TypedExchangeWatch() = default;
    // Before the transaction starts, on the thread of the screen.
    virtual void BeforeTypedExchange() = 0;
    // Whether TypedExchangeEnded needs the record also while ScreenExchangeLog is closed.
    virtual bool WantsTypedRecord() const = 0;
    // When it has ended: the exchange as the exchange log writes it (null when neither the log
    // nor the watch wanted it), and how writing it to ScreenExchangeLog went (ok when that log
    // is not in use).
    virtual void TypedExchangeEnded(const ExchangeRecord* record, WriteResult logged) = 0;
};

// The file the records are appended to: opened with O_APPEND, each line written by one write,
// so a crash never leaves half a line and two writers never interleave inside one.
class ExchangeLog {
public:
    ExchangeLog() = default;
    ~ExchangeLog();
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    // Opens (or creates, mode 0600) path for appending. Only a regular file is taken (a FIFO or
    // a device is refused without waiting for a reader); a symbolic link is followed only where
    // the kernel's protected_symlinks rule would follow it, and in a sticky folder that others
    // may write an existing file of another user (not the folder's owner) is refused, as the
    // kernel's protected_regular rule refuses it. False with a one-line reason.
    bool Open(const std::string& path, std::string& error);
    // Open was called (and Close not since): every record is tried, also after a failed one.
    bool IsOpen() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Appends one record; the result's error says why a line could not be written whole
    // (ENOSPC for a short write; the line after it starts on a line of its own). A log whose
    // file was removed meanwhile is made anew at its path first, so the lines after it are not
    // lost to an unlinked file.
    WriteResult Append(const ExchangeRecord& record);
    // The same for a line already formatted, with its line feed (vexal-monitor's --log writes
    // the exchange log's line with its source).
    WriteResult AppendLine(std::string_view line);
    void Close();

private:
    // The descriptor, or -1 with the reason and its errno (EACCES where the rules refuse).
    int OpenFile(std::string& error, int& cause) const;
    int fd_ = -1;
    std::string path_;
    bool torn_ = false; // the last write put part of a line only
};
