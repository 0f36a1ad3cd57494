/*
 * Turns a finished exchange into one line of JSON and appends it to a log file. RecordExchange
 * gathers the session's reply, timing and end reason into a record, FormatExchangeLine renders it,
 * and AppendLine writes it with a single write call. Lookups over shared tables translate statuses
 * and end reasons to names and back. The log object keeps a path, a descriptor and a mark for a
 * torn last line; the path outlives a lost descriptor, so that a later append can open the file
 * again.
 */
#include "terminal/ExchangeLog.h"

#include "terminal/Framing.h"
#include "terminal/OperationLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const std::array<ExchangeNameRow, 4> kReplyEndNames = {{
    {ReadEndGap, "gap"},
    {ReadEndStop, "delimiter"},
    {ReadEndFull, "buffer-full"},
    {ReadEndTotal, "total-timeout"},
}};

namespace {

// The JSON library throws on strings that are not valid UTF-8, so bytes from the port must pass
// through here before they enter a line. Two bytes suffice for the upper half, as byte >> 6 is at
// most 3: 0xE9 becomes 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// The statuses for which the session's last-byte time and read end are used; for others those
// fields could stem from something else than a reply.
bool RepliedStatus(int status) {
    return status == StatusOk || status == StatusNoData || status == StatusOverflow ||
           status == kExchangeExpectFailed;
}

} // namespace

// Rows marked kExchangeNotRun carry no response code and are skipped, so that the marker itself
// never matches as a status. An unknown code also reads "comm-error", so a name does not always
// lead back to the code it came from.
std::string_view ExchangeStatusName(int status) {
    for (const ExchangeStatusRow& row : kExchangeStatusTable) {
        if (row.response != kExchangeNotRun && row.response == status) {
            return row.name;
        }
    }
    return "comm-error";
}

// Leaves status untouched when it returns false, which includes the names of rows that have no
// response code.
bool ExchangeStatusOfName(std::string_view name, int& status) {
    for (const ExchangeStatusRow& row : kExchangeStatusTable) {
        if (row.response != kExchangeNotRun && row.name == name) {
            status = row.response;
            return true;
        }
    }
    return false;
}

// Searches by the enum value and so needs no kExchangeNotRun filter: rows without a response code
// have a name here too.
std::string_view ExchangeStatusText(ExchangeStatus status) {
    for (const ExchangeStatusRow& row : kExchangeStatusTable) {
        if (row.status == status) {
            return row.name;
        }
    }
    return "comm-error";
}

bool ExchangeStatusOfText(std::string_view name, ExchangeStatus& status) {
    for (const ExchangeStatusRow& row : kExchangeStatusTable) {
        if (row.name == name) {
            status = row.status;
            return true;
        }
    }
    return false;
}

ExchangeStatus ExchangeStatusOfResponse(int responseStatus) {
    for (const ExchangeStatusRow& row : kExchangeStatusTable) {
        if (row.response != kExchangeNotRun && row.response == responseStatus) {
            return row.status;
        }
    }
    return ExchangeStatus::CommError;
}

// An empty result means that the value has no name; FormatExchangeLine then writes null for
// "ended_by".
std::string_view ReplyEndName(int readEnd) {
    for (const ExchangeNameRow& row : kReplyEndNames) {
        if (row.value == readEnd) {
            return row.name;
        }
    }
    return {};
}

bool ReplyEndOfName(std::string_view name, int& readEnd) {
    for (const ExchangeNameRow& row : kReplyEndNames) {
        if (row.name == name) {
            readEnd = row.value;
            return true;
        }
    }
    return false;
}

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// The separator goes before each byte but the first: 0x0D 0x0A with " " gives "0d 0a". The cast to
// unsigned keeps the table index within 0 to 15 for bytes from 0x80 up.
std::string BytesToHex(std::string_view bytes, std::string_view separator) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * (2 + separator.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!hex.empty()) {
            hex += separator;
        }
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// Takes digit pairs without separators, in either case, so the spaced form used in the log line is
// refused. The result is built aside and moved out at the end: on failure bytes keeps its old
// content. Empty input succeeds with empty bytes.
bool HexToBytes(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out += static_cast<char>(high * 16 + low);
    }
    bytes = std::move(out);
    return true;
}

std::string RenderReplyText(std::string replyText, std::string_view delimiter) {
    std::string text =
        RenderControlChars(ApplySecondDelimiterStage(std::move(replyText), delimiter));
    // Trailing CRs must go before the others become line feeds, or the text would end in empty
    // lines: A CR B CR CR becomes "A", a line feed, "B".
    while (!text.empty() && text.back() == kCr) {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), kCr, '\n');
    return text;
}

std::string KeptReplyBytes(const PortSession& session, const SettingsRecord& settings, int status) {
    if (status != StatusOk && status != StatusNoData && status != StatusOverflow) {
        return {};
    }
    // Outside an overflow receivedLength is one less than the number of bytes taken: 4 yields five
    // bytes, -1 none. After an overflow the limit for COM_BUF is the count instead. The clamp
    // keeps either within the reply buffer.
    const int kept = status == StatusOverflow ? LookupReceiveLimit(settings.COM_BUF).limit
                                              : session.receivedLength + 1;
    const int size = std::clamp(kept, 0, kReplyBufferSize - 1);
    return std::string(session.replyBuffer.data(), static_cast<size_t>(size));
}

// Returns -1 where there is no usable measurement: no reply status, no last-byte time, or one
// earlier than the write. The division drops the rest, so 1,234,567 ns gives 1234.
int64_t ReplyRoundTripUs(const PortSession& session, int status) {
    if (!RepliedStatus(status) || session.lastByteNs <= 0 || session.lastByteNs < session.writeNs) {
        return -1;
    }
    return (session.lastByteNs - session.writeNs) / 1000;
}

ExchangeRecord RecordExchange(const PortSession& session, const SettingsRecord& settings,
                              std::string_view command, int status, std::string_view portPath) {
    ExchangeRecord record;
    // The frame went out writeNs on the monotonic clock: the wall clock of that moment.
    const auto sinceWrite = std::chrono::nanoseconds(MonotonicNs() - session.writeNs);
    record.written = std::chrono::system_clock::now() -
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceWrite);
    record.port = settings.COM_PORT;
    record.path = portPath;
    record.command = command;
    record.status = status;
    // StatusNoData gets no rendered text, though its raw bytes are still kept below.
    if (status == StatusOk || status == StatusOverflow) {
        record.reply = RenderReplyText(session.replyText, settings.DELIMITER);
    }
    record.replyBytes = KeptReplyBytes(session, settings, status);
    record.roundTripUs = ReplyRoundTripUs(session, status);
    if (RepliedStatus(status)) {
        record.replyEnd = session.readEnd;
    } else if (status == StatusTimeout) {
        // The response time-out ended the wait for the reply.
        record.replyEnd = ReadEndTotal;
    }
    return record;
}

std::string FormatLogTime(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    auto seconds = static_cast<std::time_t>(sinceEpoch.count() / 1000);
    auto millis = static_cast<int>(sinceEpoch.count() % 1000);
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder: -1
    // ms gives second 0 and -1, corrected to second -1 and 999.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    // The sign is printed on its own, so hours and minutes come from the magnitude: an offset of
    // -12600 seconds becomes "-03:30".
    const long magnitude = offset < 0 ? -offset : offset;
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%03d%c%02ld:%02ld", millis, offset < 0 ? '-' : '+',
                  magnitude / 3600, (magnitude / 60) % 60);
    return std::string(stamp) + tail;
}

std::string FormatExchangeLine(const ExchangeRecord& record) {
    // The ordered type keeps the keys in the order of insertion, which fixes the layout of the
    // line. dump() without an indent escapes line feeds inside strings, so a reply of several
    // lines still takes one line of the file.
    nlohmann::ordered_json line;
    line["time"] = FormatLogTime(record.written);
    line["port"] = Latin1ToUtf8(record.port);
    line["path"] = Latin1ToUtf8(record.path);
    line["command"] = Latin1ToUtf8(record.command);
    line["reply"] = Latin1ToUtf8(record.reply);
    line["reply_hex"] = BytesToHex(record.replyBytes, " ");
    line["status"] = ExchangeStatusName(record.status);
    if (record.roundTripUs >= 0) {
        line["round_trip_us"] = record.roundTripUs;
    } else {
        line["round_trip_us"] = nullptr;
    }
    const std::string_view ended = ReplyEndName(record.replyEnd);
    if (ended.empty()) {
        line["ended_by"] = nullptr;
    } else {
        line["ended_by"] = ended;
    }
    if (!record.expected.empty()) {
        line["expected"] = Latin1ToUtf8(record.expected);
    }
    return line.dump() + "\n";
}

ExchangeLog::~ExchangeLog() {
    Close();
}

namespace {

// Whether the folder of path is sticky and writable by others (/tmp), and its owner.
bool InSharedStickyFolder(const std::string& path, uid_t& owner) {
    // The slash is kept, so a file in the root folder yields "/". Without a slash npos + 1 wraps
    // to 0 and the folder is empty, meaning the current one.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    if (folder.empty()) {
        folder = ".";
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        return false;
    }
    owner = info.st_uid;
    return (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
}

} // namespace

// Returns a descriptor that the caller must close, or -1 with error and cause both set. It works
// on path_ but leaves the object's state alone. A file that does not exist is created with mode
// 0600.
int ExchangeLog::OpenFile(std::string& error, int& cause) const {
    const auto fail = [&](int why, const std::string& reason) {
        cause = why;
        error = "cannot open the exchange log " + path_ + ": " + reason;
        return -1;
    };
    std::string target;
    if (!ResolveFollowableLinks(path_, target)) {
        // errno is saved before the message is built, since the string work may change it.
        const int why = errno;
        return fail(why, why == EACCES ? "a link of another user in a shared folder is not followed"
                                       : std::strerror(why));
    }
    // Something other than a file is never opened: opening a device may act on it.
    if (struct stat before{}; lstat(target.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
        return fail(EINVAL, "it is no regular file");
    }
    // O_NONBLOCK: a FIFO put there meanwhile is refused below instead of waiting here for a
    // reader; O_NOFOLLOW: nor is a link put in the place of the resolved file followed.
    const int fd =
        open(target.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int why = errno;
        return fail(why, std::strerror(why));
    }
    // The checks are made on the descriptor, because the name may have come to mean another file
    // since lstat. In a shared sticky folder a file must belong to this user or to the folder's
    // owner; elsewhere its owner does not matter.
    struct stat info {};
    uid_t folderOwner = 0;
    int why = 0;
    std::string reason;
    if (fstat(fd, &info) != 0) {
        why = errno;
        reason = std::strerror(why);
    } else if (!S_ISREG(info.st_mode)) {
        why = EINVAL;
        reason = "it is no regular file";
    } else if (info.st_uid != geteuid() && InSharedStickyFolder(target, folderOwner) &&
               info.st_uid != folderOwner) {
        why = EACCES;
        reason = "it belongs to another user in a shared folder";
    }
    if (why != 0) {
        close(fd);
        return fail(why, reason);
    }
    return fd;
}

bool ExchangeLog::Open(const std::string& path, std::string& error) {
    Close();
    // OpenFile reads path_, so it is set first; on failure it is cleared again, and later appends
    // then report EBADF instead of trying to open the file.
    path_ = path;
    int cause = 0;
    fd_ = OpenFile(error, cause);
    if (fd_ < 0) {
        path_.clear();
        return false;
    }
    return true;
}

WriteResult ExchangeLog::Append(const ExchangeRecord& record) {
    return AppendLine(FormatExchangeLine(record));
}

// The text must bring its own line feed, as FormatExchangeLine's does; none is added here.
WriteResult ExchangeLog::AppendLine(std::string_view text) {
    if (path_.empty()) {
        return {false, EBADF};
    }
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && info.st_nlink == 0) {
        // Removed: the lines would go to a file nobody can reach.
        close(fd_);
        fd_ = -1;
        // The torn piece went with the removed file, so the new one needs no line feed in front.
        torn_ = false;
    }
    // Also reached when an earlier reopening failed: path_ is still set, so each append tries
    // again.
    if (fd_ < 0) {
        std::string unused;
        int cause = 0;
        fd_ = OpenFile(unused, cause);
        if (fd_ < 0) {
            return {false, cause};
        }
    }
    // After a short write the torn piece is ended first, so that it stays one malformed line
    // of its own instead of spoiling the next.
    const std::string line = (torn_ ? "\n" : "") + std::string(text);
    // One write per line: with O_APPEND the kernel puts it at the end whole. A signal before any
    // byte went out is retried; a short write (a full disk) is reported, never completed by a
    // second write that another writer's line could precede.
    for (;;) {
        const ssize_t n = write(fd_, line.data(), line.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The size compared includes the line feed put in front after a torn line, so the mark
        // falls only once that and the whole text are out.
        if (n == static_cast<ssize_t>(line.size())) {
            torn_ = false;
            return {};
        }
        // A failed write that put out nothing keeps an earlier mark. A short write sets no errno,
        // so ENOSPC stands in as its cause.
        torn_ = torn_ || n > 0;
        return {false, n < 0 ? errno : ENOSPC};
    }
}

// Clears the path too, after which AppendLine refuses instead of reopening; that is why AppendLine
// closes a lost descriptor itself. Calling this twice does no harm.
void ExchangeLog::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    path_.clear();
    torn_ = false;
}
