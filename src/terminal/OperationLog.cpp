/*
 * Runs a terminal command and turns its outcome into lines of a fixed-size, CR-terminated text
 * log, from which the view, caption and clipboard texts are built. SendCommand drives the path: it
 * runs the transaction, records the raw outcome for the exchange log and watch, then
 * LogTransaction renders, wraps, splits and appends the text. The screen-level functions share
 * OperationLog, CurrentSettings and Session, while the helpers below them work on whatever log is
 * passed in. Lines enter through AppendLogLine, which keeps LogLineCount within the slots, and the
 * readers check their indexes against that count.
 */
#include "terminal/OperationLog.h"

#include "serial/PortNames.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/ClipboardAccess.h"
#include "terminal/Framing.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "terminal/TransactionObserver.h"

#include <algorithm>
#include <cstdio>

// Indexed directly by byte value in RenderControlChars, so the position of a name is its meaning:
// entry 13 must stay "<CR>", for example. Moving or removing an entry would mislabel the bytes
// after it.
const std::array<std::string_view, 32> ControlNameTable = {
    "<NULL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENG>", "<ACK>", "<BEL>",
    "<BS>",   "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>",  "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>",  "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>",
};

namespace {

constexpr std::string_view kDeleteName = "<DEL>";
constexpr char kHexDigits[] = "0123456789abcdef";

// The statuses that are logged as one status line instead of a reply.
constexpr std::array<int, 4> kStatusLineOutcomes = {StatusTimeout, StatusNoData, StatusCommError,
                                                    StatusAborted};

bool IsStatusLineOutcome(int status) {
    return std::find(kStatusLineOutcomes.begin(), kStatusLineOutcomes.end(), status) !=
           kStatusLineOutcomes.end();
}

// Moves the strings out of `lines`, so the caller must not read their contents afterwards.
void AppendLines(OperationLogData& log, std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        if (!AppendLogLine(log, std::move(line))) {
            break; // lines beyond the 4000th are dropped
        }
    }
}

// INPUT_MAX values and the letter the caption shows for them.
struct LengthLetter {
    std::string_view inputMax;
    std::string_view letter;
};
constexpr std::array<LengthLetter, 3> kLengthLetters = {{{"N", "N"}, {"M", "M"}, {"W", "W"}}};

std::string_view LengthLetterOf(std::string_view inputMax) {
    for (const LengthLetter& row : kLengthLetters) {
        if (row.inputMax == inputMax) {
            return row.letter;
        }
    }
    // An empty letter adds nothing to the caption, so an unlisted value simply leaves a gap before
    // "- ".
    return {};
}

// When more than a view's worth of lines lie from the top line to the end, the view moves so
// that the last 32 lines are shown.
void FollowLastViewLines(OperationLogData& log) {
    if (log.LogLineCount - log.LogTopLine > kLogViewLines) {
        log.LogTopLine = log.LogLineCount - kLogViewLines;
    }
}

std::string JoinLogLines(const OperationLogData& log, int first, int end,
                         std::string_view lineNum) {
    std::string text;
    // Callers may pass an end past the last line, as the page copy does with a short log; the
    // clamp keeps unused slots out of the text.
    end = std::min(end, std::min(log.LogLineCount, kLogCapacity));
    for (int k = std::max(first, 0); k < end; ++k) {
        text += LogViewLine(log, k, lineNum);
    }
    return text;
}

} // namespace

std::string RenderControlChars(std::string_view reply) {
    std::string out;
    out.reserve(reply.size() * 2);
    for (char c : reply) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the `b < 0x20` test and
        // index outside the name table. The unsigned copy prevents that.
        const auto b = static_cast<unsigned char>(c);
        // CR stays a raw byte because the later wrapping and splitting use it as the line end.
        if (c == kCr || (b >= 0x20 && b <= 0x7E)) {
            out.push_back(c);
        } else if (b < 0x20) {
            out += ControlNameTable[b];
        } else if (b == 0x7F) {
            out += kDeleteName;
        } else {
            out += "<0x";
            // High digit first: byte 0xA5 becomes "<0xa5>".
            out.push_back(kHexDigits[b >> 4]);
            out.push_back(kHexDigits[b & 0x0F]);
            out.push_back('>');
        }
    }
    return out;
}

std::vector<std::string> SplitAtCr(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty()) {
        return lines;
    }
    const size_t lastCr = text.rfind(kCr);
    if (lastCr == std::string_view::npos) {
        lines.emplace_back(text);
        return lines;
    }
    // The lines end with the last CR; a rest after it is dropped.
    size_t start = 0;
    // While start is at or before lastCr the search below must find a CR, so npos never enters the
    // arithmetic. "A\rB\r" gives "A\r" and "B\r".
    while (start <= lastCr) {
        const size_t cr = text.find(kCr, start);
        lines.emplace_back(text.substr(start, cr - start + 1));
        start = cr + 1;
    }
    return lines;
}

std::string WrapReplyLines(std::string_view text, int width) {
    if (width <= 0) {
        return std::string(text); // no width to cut at
    }
    std::vector<std::string> lines = SplitAtCr(text);
    // A reply need not end with a CR (the delimiter stage has taken it): its last line, after
    // the last CR, is shown and cut like the others instead of being dropped.
    const size_t lastCr = text.rfind(kCr);
    if (lastCr != std::string_view::npos && lastCr + 1 < text.size()) {
        lines.emplace_back(text.substr(lastCr + 1));
    }
    const auto w = static_cast<size_t>(width);
    // The test is >=, so a line of exactly w bytes also leads to the rebuild below. It is copied
    // there unchanged, but blank lines are then left out.
    const bool anyLong = std::any_of(lines.begin(), lines.end(),
                                     [w](const std::string& line) { return line.size() >= w; });
    if (!anyLong) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + text.size() / w + 1);
    for (const std::string& line : lines) {
        std::string cut;
        // With w = 48, a line of 100 bytes including its CR gives q = 2: two pieces of 48, each
        // followed by an added CR, then the remaining 4 bytes with the original CR.
        if (line.size() > w) {
            const size_t q = line.size() / w;
            cut.reserve(line.size() + q);
            for (size_t i = 0; i < q; ++i) {
                cut.append(line, i * w, w).push_back(kCr);
            }
            cut.append(line, q * w, std::string::npos);
        } else {
            cut = line;
        }
        // An added CR can meet the line's own: at w = 48 this happens for 49 bytes (the rest is
        // just the CR) and for 96 (the last full piece already ends in it). One is removed, or
        // splitting would show a blank line.
        if (cut.size() >= 2 && cut[cut.size() - 1] == kCr && cut[cut.size() - 2] == kCr) {
            cut.pop_back();
        }
        // Once cutting took place the reply's empty lines are left out.
        if (!cut.empty() && cut.front() != kCr) {
            out += cut;
        }
    }
    return out;
}

bool AppendLogLine(OperationLogData& log, std::string line) {
    // The negative check matters because the count is cast to size_t for the index just below.
    if (log.LogLineCount >= kLogCapacity || log.LogLineCount < 0) {
        return false;
    }
    log.lines[static_cast<size_t>(log.LogLineCount)] = std::move(line);
    ++log.LogLineCount;
    log.LogHasLines = true;
    return true;
}

std::string PrepareReplyText(std::string replyText, const SettingsRecord& settings) {
    std::string reply = ApplySecondDelimiterStage(std::move(replyText), settings.DELIMITER);
    // Rendering comes before wrapping so that the width counts what is displayed: an STX byte
    // takes the five characters of "<STX>". The delimiter stage has to run earlier still, while
    // delimiters are raw bytes and not names. An INPUT_MAX without a known width gives 0, which
    // leaves lines uncut.
    reply = WrapReplyLines(RenderControlChars(reply), MaxCommandLength(settings.INPUT_MAX));
    // Exactly one CR at the end.
    while (!reply.empty() && reply.back() == kCr) {
        reply.pop_back();
    }
    // An empty reply therefore still yields one blank line.
    reply.push_back(kCr);
    return reply;
}

int LogTransaction(OperationLogData& log, std::string_view command, int status,
                   const std::string& replyText, int receivedLength,
                   const SettingsRecord& settings) {
    int result = status;
    std::string toLog;
    bool withReply = true;
    // A full log overrides the transaction's own status, so neither the status-line branch nor the
    // overflow block runs, and the caller learns only that the log was full.
    if (log.LogLineCount >= kLogCapacity) {
        // No line can be appended, but the reply is still prepared.
        result = StatusLogFull;
        toLog.push_back(kCr);
    } else {
        toLog.reserve(command.size() + 3);
        toLog.append("[").append(command).append("]").push_back(kCr);
        if (IsStatusLineOutcome(status)) {
            toLog += StatusLogText(status);
            // The first CR ends the status line; the second is the blank line that closes the
            // transaction.
            toLog.append(2, kCr);
            // The failure is now told by the log text, so a time-out, for example, is returned to
            // the caller as 0.
            result = StatusOk;
            withReply = false;
        }
    }
    if (withReply) {
        // Only the echo line is in toLog at this point, so line feeds are stripped from the
        // command and not from the reply.
        std::erase(toLog, kLf);
        toLog += PrepareReplyText(replyText, settings);
        // The prepared reply ends in exactly one CR, so this one forms a line by itself:
        // "[A]\rOK\r\r" splits into the echo, "OK" and a blank line.
        toLog.push_back(kCr); // the empty line that closes every transaction
    }

    std::vector<std::string> lines = SplitAtCr(toLog);
    AppendLines(log, lines);
    FollowLastViewLines(log);

    if (result == StatusOverflow && log.LogLineCount > 0) {
        // Normally replaces the closing blank line just appended. If 10 lines are in use, index 9
        // becomes "..." and the overflow text and a new blank line go to 10 and 11. When the log
        // has filled up, the last slot still gets the "..." and the two appends do nothing.
        log.lines[static_cast<size_t>(log.LogLineCount - 1)] = std::string("...") + kCr;
        AppendLogLine(log, OverflowLogText(receivedLength, settings.COM_BUF) + kCr);
        AppendLogLine(log, std::string(1, kCr));
        // The view follows the two overflow lines only when they would fall below it; a short
        // log keeps its echo line in view.
        FollowLastViewLines(log);
    }
    return result;
}

namespace {

// With vexal --exchange-log, every transaction of the terminal screen goes into the log too;
// the watch is told of it with how that went.
void RecordScreenExchange(const std::string& command, int status) {
    const bool wanted = TypedExchanges != nullptr && TypedExchanges->WantsTypedRecord();
    if (!ScreenExchangeLog.IsOpen() && !wanted) {
        // The watch is told even without a record, so each BeforeTypedExchange in SendCommand is
        // matched by an end call.
        if (TypedExchanges != nullptr) {
            TypedExchanges->TypedExchangeEnded(nullptr, {});
        }
        return;
    }
    std::string path;
    LookUpPortPath(PortRoots.portTablePath, CurrentSettings.COM_PORT, path);
    // Reads the reply and timing out of Session, so it must run before another transaction reuses
    // it.
    const ExchangeRecord record = RecordExchange(Session, CurrentSettings, command, status, path);
    const WriteResult logged =
        ScreenExchangeLog.IsOpen() ? ScreenExchangeLog.Append(record) : WriteResult{};
    if (TypedExchanges != nullptr) {
        // The record is a local; the pointer is valid only during this call.
        TypedExchanges->TypedExchangeEnded(&record, logged);
    }
}

} // namespace

int SendCommand(TransactionObserver& screen, const std::string& command) {
    LastSentCommand = command;
    // RunTransaction is given no command argument, so the session must hold the text before it is
    // called.
    Session.commandText = command;
    if (TypedExchanges != nullptr) {
        TypedExchanges->BeforeTypedExchange();
    }
    const int status = RunTransaction(&screen, Session, CurrentSettings);
    // Uses the raw status, before LogTransaction folds failures into 0, and runs even when the
    // operation log is full.
    RecordScreenExchange(command, status);
    const int result = LogTransaction(OperationLog, command, status, Session.replyText,
                                      Session.receivedLength, CurrentSettings);
    screen.RefreshLogView();
    return result;
}

void ReportLogFull(TransactionObserver& screen) {
    screen.ReportLogFull(kLogFullText);
}

std::string LogViewLine(const OperationLogData& log, int k, std::string_view lineNum) {
    // Out-of-range rows give an empty string rather than an error, which lets LogViewTexts ask for
    // all 32 rows of a short log.
    if (k < 0 || k >= kLogCapacity || k >= log.LogLineCount) {
        return {};
    }
    const std::string& line = log.lines[static_cast<size_t>(k)];
    if (lineNum == "OFF") {
        return line;
    }
    char number[16];
    // k is zero-based and the shown number is not: k = 6 gives "   7|  ". At most 4000 lines
    // exist, so the prefix is seven characters and fits the buffer.
    std::snprintf(number, sizeof number, "%4d|  ", k + 1);
    return number + line;
}

std::array<std::string, kLogViewLines> LogViewTexts(const OperationLogData& log,
                                                    std::string_view lineNum) {
    std::array<std::string, kLogViewLines> texts;
    for (int i = 0; i < kLogViewLines; ++i) {
        texts[static_cast<size_t>(i)] = LogViewLine(log, log.LogTopLine + i, lineNum);
    }
    return texts;
}

bool ScrollLogDownOne(OperationLogData& log) {
    // Scrolling stops when the last line is at the top, not when the last page is full: with 40
    // lines the top can reach 39. An empty log compares 0 with -1 and does not move.
    if (log.LogTopLine < log.LogLineCount - 1) {
        ++log.LogTopLine;
        return true;
    }
    return false;
}

bool ScrollLogUpOne(OperationLogData& log) {
    if (log.LogTopLine > 0) {
        --log.LogTopLine;
        return true;
    }
    return false;
}

void ScrollLogDown(TransactionObserver& screen) {
    ScrollLogDownOne(OperationLog);
    screen.RefreshLogView();
}

void ScrollLogUp(TransactionObserver& screen) {
    ScrollLogUpOne(OperationLog);
    screen.RefreshLogView();
}

void ClearLogEntries(OperationLogData& log) {
    // The strings are emptied but the slots stay, because AppendLogLine assigns by index and
    // relies on the vector keeping its full size.
    for (std::string& line : log.lines) {
        line.clear();
    }
    log.LogLineCount = 0;
    log.LogTopLine = 0;
    log.LogHasLines = false;
}

void ResetTerminalLog() {
    ClearLogEntries(OperationLog);
    CommandLine.clear();
    CommandCursor = 0;
}

std::string CopyLogPageText(const OperationLogData& log, std::string_view lineNum) {
    return JoinLogLines(log, log.LogTopLine, log.LogTopLine + kLogViewLines, lineNum);
}

std::string CopyLogAllText(const OperationLogData& log, std::string_view lineNum) {
    return JoinLogLines(log, 0, log.LogLineCount, lineNum);
}

void CopyLogPage(ClipboardAccess& clipboard) {
    clipboard.SetText(Latin1ToUtf16(CopyLogPageText(OperationLog, CurrentSettings.LINE_NUM)));
}

void CopyLogAll(ClipboardAccess& clipboard) {
    clipboard.SetText(Latin1ToUtf16(CopyLogAllText(OperationLog, CurrentSettings.LINE_NUM)));
}

std::string TerminalTitleText(const SettingsRecord& settings, bool connected, bool overwrite,
                              const OperationLogData& log) {
    std::string title = "Vexal - Terminal Screeen (" + settings.COM_PORT;
    if (!connected && settings.COM_PORT != "NONE") {
        title += "-NC";
    }
    title.append(")  ").append(LengthLetterOf(settings.INPUT_MAX)).append("- ");
    title += overwrite ? "OVR" : "INS";
    if (log.LogHasLines) {
        // The second number is the total line count, not the last row in view: top index 8 with 40
        // lines shows 9-40, and scrolling back to the start shows 1-40.
        title += "  [ " + std::to_string(log.LogTopLine + 1) + "-" +
                 std::to_string(log.LogLineCount) + "  ]";
    }
    return title;
}
