// The reply renderer and the operation log's line cutting on any reply. The first bytes choose
// the settings, the outcome and how full the log already is; the rest is the reply. Properties:
// the rendering holds printable ASCII and CR alone and stays within six characters a byte;
// cutting keeps every byte that is no CR and leaves no line longer than the width; the prepared
// reply ends in exactly one CR; the log never grows past its capacity, every line it holds ends
// in a CR, and its view stays within the lines in use.
#include "FuzzSupport.h"

#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"
#include "terminal/OperationLog.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kLongestName = 6; // "<NULL>", "<0xhh>"

const std::array<std::string_view, 6> kDelimiters = {"CR", "LF", "CRLF", "STX_ETX", "", "TAB"};
const std::array<std::string_view, 5> kInputMax = {"N", "M", "W", "", "X"};
const std::array<std::string_view, 5> kComBuf = {"1K", "2K", "6K", "", "9K"};
const std::array<int, 8> kStatus = {StatusCommError, StatusOk,      StatusTimeout, StatusNoData,
                                    StatusOverflow,  StatusAborted, StatusLogFull, 77};
// How many lines the log holds before the transaction: empty, some, the last free slots, full.
const std::array<int, 6> kFilled = {
    0, 5, kLogCapacity - 40, kLogCapacity - 3, kLogCapacity - 1, kLogCapacity};

template <typename Table> const auto& Pick(const Table& table, std::uint8_t byte) {
    return table[byte % table.size()];
}

bool OnlyPrintableAndCr(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == '\r' || (c >= 0x20 && c <= 0x7E); });
}

std::string WithoutCr(std::string_view text) {
    std::string out(text);
    std::erase(out, '\r');
    return out;
}

bool LinesWithin(std::string_view text, std::size_t width) {
    std::size_t run = 0;
    for (char c : text) {
        run = c == '\r' ? 0 : run + 1;
        if (run > width) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 5;
    if (size < kHeader) {
        return 0;
    }
    SettingsRecord settings = DefaultSettingsRecord();
    settings.DELIMITER = Pick(kDelimiters, data[0]);
    settings.INPUT_MAX = Pick(kInputMax, data[1]);
    settings.COM_BUF = Pick(kComBuf, data[2]);
    const int status = Pick(kStatus, data[3]);
    const int filled = Pick(kFilled, data[4]);
    const std::string reply(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

    const std::string rendered = RenderControlChars(reply);
    FUZZ_CHECK(OnlyPrintableAndCr(rendered));
    FUZZ_CHECK(rendered.size() <= reply.size() * kLongestName);

    const int width = MaxCommandLength(settings.INPUT_MAX);
    for (const int w : {width, 1, 7}) {
        if (w <= 0) {
            continue;
        }
        const std::string cut = WrapReplyLines(rendered, w);
        FUZZ_CHECK(WithoutCr(cut) == WithoutCr(rendered));
        FUZZ_CHECK(LinesWithin(cut, static_cast<std::size_t>(w)));
    }

    const std::string prepared = PrepareReplyText(reply, settings);
    FUZZ_CHECK(!prepared.empty() && prepared.back() == '\r');
    FUZZ_CHECK(prepared.size() < 2 || prepared[prepared.size() - 2] != '\r');
    FUZZ_CHECK(OnlyPrintableAndCr(prepared));
    if (width > 0) {
        FUZZ_CHECK(LinesWithin(prepared, static_cast<std::size_t>(width)));
    }

    // Only the fill level needs a log of its own; reuse one across runs.
    static OperationLogData log;
    ClearLogEntries(log);
    for (int i = 0; i < filled; ++i) {
        AppendLogLine(log, "filled\r");
    }
    const std::string command = "CMD " + std::to_string(size);
    const int result =
        LogTransaction(log, command, status, reply, static_cast<int>(reply.size()), settings);
    FUZZ_CHECK(log.LogLineCount >= filled && log.LogLineCount <= kLogCapacity);
    FUZZ_CHECK(log.LogTopLine >= 0 && log.LogTopLine <= std::max(0, log.LogLineCount - 1));
    for (int i = filled; i < log.LogLineCount; ++i) {
        const std::string& line = log.lines[static_cast<std::size_t>(i)];
        FUZZ_CHECK(!line.empty() && line.back() == '\r');
        FUZZ_CHECK(line.find('\n') == std::string::npos);
    }
    if (filled >= kLogCapacity) {
        FUZZ_CHECK(result == StatusLogFull);
    }
    for (int k = 0; k < kLogViewLines; ++k) {
        LogViewLine(log, k, "ON");
    }
    return 0;
}
