#include "PortSession.h"

#include "SerialGlobals.h"
#include "net/RemotePort.h"
#include "net/RemotePresence.h"
#include "posix/PortAccess.h"
#include "posix/PortTable.h"
#include "posix/PosixPort.h"
#include "settings/Utf8Decoder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

namespace {

PortNotifier* InstalledNotifier = nullptr;

constexpr std::string_view kStateFailedText = "Failed to set serial port state";
constexpr std::string_view kTimeoutsFailedText = "Failed to set serial port timeouts";

struct TextNumber {
    std::string_view text;
    int value;
};

// COM_BPS texts with a rate of their own; any other text configures 9600.
constexpr TextNumber kRateTable[] = {
    {"110", 110},     {"300", 300},     {"600", 600},       {"1200", 1200},     {"2400", 2400},
    {"4800", 4800},   {"9600", 9600},   {"14400", 14400},   {"19200", 19200},   {"38400", 38400},
    {"56000", 56000}, {"57600", 57600}, {"115200", 115200}, {"128000", 128000}, {"256000", 256000},
};
constexpr int kFallbackRate = 9600;

// COM_BITS: any other text (including "8") gives 8.
constexpr TextNumber kDataBitsTable[] = {{"5", 5}, {"6", 6}, {"7", 7}};
constexpr int kFallbackDataBits = 8;

struct TextParity {
    std::string_view text;
    PortParity parity;
};
constexpr TextParity kParityTable[] = {{"Odd", PortParity::Odd}, {"Even", PortParity::Even}};

struct TextStopBits {
    std::string_view text;
    PortStopBits stopBits;
};
constexpr TextStopBits kStopBitsTable[] = {{"1.5", PortStopBits::OneAndHalf},
                                           {"2", PortStopBits::Two}};

// Time-out arithmetic, in milliseconds.
constexpr int kBaseDividend = 720000;
constexpr int kBaseLimitRate = 38400;
constexpr int kBaseAboveLimit = 10;
constexpr int kTotalMultiplier = 10;
constexpr int kTotalConstant = 50;

template <typename Table, typename Value, typename Field>
Value FindInTable(const Table& table, std::string_view text, Value fallback, Field field) {
    for (const auto& row : table) {
        if (row.text == text) {
            return row.*field;
        }
    }
    return fallback;
}

// The code points of a UTF-8 text; a byte that does not start a valid sequence stands for
// itself, so no input is ever rejected here.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    ForEachUtf8Character(text, Utf8Policy::LeadPattern,
                         [&](std::size_t, const Utf8Character& c) { out.push_back(c.code); });
    return out;
}

// ( ) * + , - . / may not follow "COM".
bool IsPunctuationAfterCom(char32_t c) {
    const unsigned low = c & 0xFFu;
    return low >= 0x28 && low <= 0x2F;
}

bool StartsWithCom(const std::u32string& name) {
    return name.size() >= 3 && (name[0] & 0xFFu) == 'C' && (name[1] & 0xFFu) == 'O' &&
           (name[2] & 0xFFu) == 'M';
}

void ShowPortMessage(std::string_view text) {
    if (InstalledNotifier != nullptr) {
        InstalledNotifier->ShowPortMessage(std::string(text));
    } else {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
}

// Shows the wait cursor for the life of the object.
class WaitCursorSpan {
public:
    WaitCursorSpan() {
        if (InstalledNotifier != nullptr) {
            InstalledNotifier->BeginPortWaitCursor();
        }
    }
    ~WaitCursorSpan() {
        if (InstalledNotifier != nullptr) {
            InstalledNotifier->EndPortWaitCursor();
        }
    }
    WaitCursorSpan(const WaitCursorSpan&) = delete;
    WaitCursorSpan& operator=(const WaitCursorSpan&) = delete;
};

// Closes whichever handle the session holds; false when the close failed.
bool CloseHandle(PortSession& session) {
    if (session.remote != nullptr) {
        NoteRemoteReleased(session.remote->path);
        const bool closed = CloseRemotePort(*session.remote);
        session.remote.reset();
        return closed;
    }
    return PosixClosePort(session.handle);
}

// OpenPort's steps for a port on another machine: the connection stands in for the open, the
// server's answers for the line state read back.
bool OpenRemote(const SettingsRecord& settings, const std::string& path, PortSession& session) {
    NoteRemoteOpening(path);
    const int opened = OpenRemotePort(path, ChooseLineParameters(settings), session.remote);
    if (session.remote == nullptr) {
        NoteRemoteReleased(path);
        session.handle = kNoPortHandle;
        return false;
    }
    session.handle = session.remote->fd;
    NoteRemoteConnected(path, session.handle);
    if (opened == kRemoteRefused) {
        ShowPortMessage(kStateFailedText);
        return false;
    }
    session.timeouts = ComputePortTimeouts(settings);
    return opened == kRemoteOpened;
}

} // namespace

PortSession::PortSession() : wakeHandle(PosixCreateWakeup()) {}

PortSession::~PortSession() {
    ClosePort(*this);
    PosixCloseWakeup(wakeHandle);
}

void SetPortNotifier(PortNotifier* notifier) {
    InstalledNotifier = notifier;
}

long long LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < INT_MAX) {
            value = value * 10 + (text[i] - '0');
        }
    }
    return negative ? -value : value;
}

int PortNumber(std::string_view name) {
    const std::u32string points = CodePoints(name);
    std::string digits;
    if (points.size() == 4) {
        digits.push_back(static_cast<char>(points[3] & 0xFFu));
    } else if (points.size() == 5) {
        digits.push_back(static_cast<char>(points[3] & 0xFFu));
        digits.push_back(static_cast<char>(points[4] & 0xFFu));
    } else {
        return 0;
    }
    // Only a leading digit run counts; a sign or blank is not a digit here.
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsValidPortName(std::string_view name) {
    const std::u32string points = CodePoints(name);
    if (points.size() >= 20) {
        return false;
    }
    if (name == "NONE") {
        return true;
    }
    if (!StartsWithCom(points)) {
        return false;
    }
    if (points.size() == 4) {
        return !IsPunctuationAfterCom(points[3]);
    }
    if (points.size() == 5) {
        return !IsPunctuationAfterCom(points[3]) && !IsPunctuationAfterCom(points[4]);
    }
    return false;
}

bool IsPortInList(std::string_view name, int n,
                  const std::array<std::string, kPortNameCapacity>& names) {
    const int limit = n < kPortNameCapacity ? n : kPortNameCapacity;
    for (int i = 0; i < limit; ++i) {
        if (names[static_cast<size_t>(i)] == name) {
            return true;
        }
    }
    return false;
}

LineParameters ChooseLineParameters(const SettingsRecord& settings) {
    LineParameters params;
    params.baudRate = FindInTable(kRateTable, settings.COM_BPS, kFallbackRate, &TextNumber::value);
    params.dataBits =
        FindInTable(kDataBitsTable, settings.COM_BITS, kFallbackDataBits, &TextNumber::value);
    params.parity =
        FindInTable(kParityTable, settings.COM_PARITY, PortParity::None, &TextParity::parity);
    params.stopBits =
        FindInTable(kStopBitsTable, settings.COM_STOP, PortStopBits::One, &TextStopBits::stopBits);
    return params;
}

PortTimeouts ComputePortTimeouts(const SettingsRecord& settings) {
    // The time-outs follow the number written in COM_BPS, not the rate configured from it; a
    // text without a positive number configures 9600 and takes its time-outs.
    long long rate = LeadingNumber(settings.COM_BPS);
    if (rate <= 0) {
        rate = kFallbackRate;
    }
    const long long base = rate <= kBaseLimitRate ? kBaseDividend / rate : kBaseAboveLimit;
    const long long interval = base * 12 / 10;
    const bool low = settings.PORT_SPEED == "LOW";
    // Factor 1.5 for "LOW", in integers so that every product truncates as it should.
    const auto scaled = [low](long long value) {
        return static_cast<int>(low ? value * 3 / 2 : value);
    };
    PortTimeouts timeouts;
    timeouts.readInterval = scaled(interval);
    timeouts.readTotalMultiplier = scaled(kTotalMultiplier);
    timeouts.readTotalConstant = scaled(kTotalConstant);
    timeouts.writeTotalMultiplier = timeouts.readTotalMultiplier;
    timeouts.writeTotalConstant = timeouts.readTotalConstant;
    return timeouts;
}

bool ConnectPort(SettingsRecord settings, PortSession& session) {
    if (!IsPortInList(settings.COM_PORT, session.portCount, session.portNames)) {
        return false;
    }
    return OpenPort(std::move(settings), session);
}

bool OpenPort(SettingsRecord settings, PortSession& session) {
    if (PortNumber(settings.COM_PORT) > 99) {
        return false;
    }
    // A handle kept from an open whose configuration failed would hold the port's lock against
    // this very open; it is released first.
    if (session.handle >= 0) {
        CloseHandle(session);
        session.handle = kNoPortHandle;
    }
    // A new port starts clean: no cancel left over from closing the previous one.
    ClearPortCancel(session);
    session.vanished = false;
    std::string devicePath;
    if (!LookUpPortPath(PortRoots.portTablePath, settings.COM_PORT, devicePath)) {
        session.handle = kNoPortHandle;
        return false;
    }
    if (IsRemotePortPath(devicePath)) {
        return OpenRemote(settings, devicePath, session);
    }
    session.handle = PosixOpenPort(devicePath);
    if (session.handle < 0) {
        // The messages of the caller say the port is not available; why, and what to do, goes
        // to standard error, as it needs a group the user is not in.
        if (errno == EACCES || errno == EPERM) {
            std::fprintf(stderr, "%s\n", NoAccessLine(devicePath).c_str());
        }
        session.handle = kNoPortHandle;
        return false;
    }
    const int configured = PosixConfigurePort(session.handle, ChooseLineParameters(settings));
    if (configured == kLineStateUnreadable) {
        return false;
    }
    if (configured == kLineStateRefused) {
        ShowPortMessage(kStateFailedText);
        return false;
    }
    // Time-outs live with the session (the read and write apply them), so storing them cannot
    // fail; the message stays for a port that is no longer usable by now.
    session.timeouts = ComputePortTimeouts(settings);
    if (!PosixPortUsable(session.handle)) {
        ShowPortMessage(kTimeoutsFailedText);
        return false;
    }
    return true;
}

bool ResetPort(SettingsRecord settings) {
    return ResetPort(std::move(settings), Session);
}

bool ResetPort(SettingsRecord settings, PortSession& session) {
    const WaitCursorSpan waitCursor;
    PurgePort(session);
    if (session.handle == kNoPortHandle || session.handle < 0) {
        return false;
    }
    const bool closed = CloseHandle(session);
    session.handle = kNoPortHandle;
    session.vanished = false;
    if (!closed) {
        return false;
    }
    return ConnectPort(std::move(settings), session);
}

void ClosePort(PortSession& session) {
    if (session.handle >= 0) {
        // A read still waiting on this port ends now instead of at its time-out.
        CancelPortRead(session);
        CloseHandle(session);
    }
    session.handle = kNoPortHandle;
    session.vanished = false;
}

bool WritePortText(PortSession& session, std::string_view text, unsigned char terminator) {
    const std::string_view head = text.substr(0, kMaxWriteBytes);
    const size_t end = head.find(static_cast<char>(terminator));
    if (end == std::string_view::npos) {
        return false;
    }
    if (session.remote != nullptr) {
        return WriteRemotePort(*session.remote, session.timeouts, head.data(),
                               static_cast<int>(end + 1), session.vanished);
    }
    int written = 0;
    return PosixWritePort(session.handle, session.timeouts, head.data(), static_cast<int>(end + 1),
                          written, session.vanished);
}

bool PurgePort(PortSession& session) {
    if (session.handle < 0 || session.vanished) {
        return false;
    }
    if (session.remote != nullptr) {
        return PurgeRemotePort(*session.remote, session.vanished);
    }
    return PosixPurgePort(session.handle);
}

bool ClearPortError(PortSession& session) {
    return session.handle >= 0 && !session.vanished;
}

namespace {

// The read of whichever handle the session holds; detail may be null.
int ReadSessionPort(PortSession& session, char* buffer, int size, int& received,
                    ReadDetail* detail) {
    if (session.remote != nullptr) {
        return ReadRemotePort(*session.remote, session.wakeHandle, session.timeouts, buffer, size,
                              received, session.vanished, detail);
    }
    return PosixReadPort(session.handle, session.wakeHandle, session.timeouts, buffer, size,
                         received, session.vanished, detail);
}

} // namespace

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int ReadPort(PortSession& session, char* buffer, int size, int& received) {
    return ReadSessionPort(session, buffer, size, received, nullptr);
}

int ReadPortDetailed(PortSession& session, char* buffer, int size, int& received,
                     ReadDetail& detail) {
    return ReadSessionPort(session, buffer, size, received, &detail);
}

void CancelPortRead(PortSession& session) {
    PosixSignalWakeup(session.wakeHandle);
}

void ClearPortCancel(PortSession& session) {
    PosixClearWakeup(session.wakeHandle);
}
