#include "serial/PortSession.h"

#include "serial/PortBackend.h"
#include "serial/PortBackends.h"
#include "serial/PortNames.h"
#include "serial/SerialGlobals.h"

#include <climits>
#include <cstdio>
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

// Closes the session's back-end, waiting for an operation a worker runs on it; false when the
// close failed. The worker's hold keeps the back-end's memory until the worker lets go.
bool CloseBackend(PortSession& session) {
    bool closed = true;
    if (session.backend != nullptr) {
        closed = session.backend->Close().ok;
        session.backend.reset();
    }
    session.handle = kNoPortHandle;
    return closed;
}

} // namespace

PortSession::~PortSession() {
    ClosePort(*this);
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
    // A port kept from an open whose configuration failed would hold the port's lock against
    // this very open; it is released first. A new port starts clean: no cancel left over.
    CloseBackend(session);
    session.openError = 0;
    std::string devicePath;
    if (!LookUpPortPath(PortRoots.portTablePath, settings.COM_PORT, devicePath)) {
        return false;
    }
    std::shared_ptr<PortBackend> backend = MakePortBackend(devicePath);
    const PortResult opened = backend->Open(devicePath);
    if (!opened.ok) {
        // The messages of the caller say the port is not available.
        session.openError = opened.error;
        return false;
    }
    session.backend = backend;
    session.handle = backend->Descriptor();
    const LineState configured = backend->Configure(ChooseLineParameters(settings));
    if (configured == LineState::Unreadable) {
        return false;
    }
    if (configured == LineState::Refused) {
        ShowPortMessage(kStateFailedText);
        return false;
    }
    // Time-outs live with the session (the read and write apply them), so storing them cannot
    // fail; the message stays for a port that is no longer usable by now.
    session.timeouts = ComputePortTimeouts(settings);
    if (configured == LineState::Unusable) {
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
    if (session.backend == nullptr) {
        return false;
    }
    if (!CloseBackend(session)) {
        return false;
    }
    return ConnectPort(std::move(settings), session);
}

void ClosePort(PortSession& session) {
    // A read or write still running on this port ends now instead of at its time-out.
    CloseBackend(session);
}

HeldPort HoldPort(const PortSession& session) {
    return HeldPort{session.backend, session.timeouts};
}

bool WritePortText(const HeldPort& port, std::string_view text, unsigned char terminator) {
    const std::string_view head = text.substr(0, kMaxWriteBytes);
    const size_t end = head.find(static_cast<char>(terminator));
    if (end == std::string_view::npos || port.backend == nullptr) {
        return false;
    }
    return port.backend->Write(port.timeouts, head.data(), static_cast<int>(end + 1)).ok;
}

bool WritePortText(PortSession& session, std::string_view text, unsigned char terminator) {
    return WritePortText(HoldPort(session), text, terminator);
}

bool PurgePort(const HeldPort& port) {
    return port.backend != nullptr && port.backend->Purge().ok;
}

bool PurgePort(PortSession& session) {
    return PurgePort(HoldPort(session));
}

bool ClearPortError(PortSession& session) {
    return session.backend != nullptr && !session.backend->Vanished();
}

bool PortVanished(const PortSession& session) {
    return session.backend != nullptr && session.backend->Vanished();
}

int ReadPort(PortSession& session, char* buffer, int size, int& received) {
    received = 0;
    if (session.backend == nullptr) {
        return kPortReadFailed;
    }
    return session.backend->Read(session.timeouts, buffer, size, received, nullptr);
}

int ReadPortDetailed(const HeldPort& port, char* buffer, int size, int& received,
                     ReadDetail& detail) {
    received = 0;
    detail.end = ReadEndTotal;
    detail.lastByteNs = 0;
    if (port.backend == nullptr) {
        return kPortReadFailed;
    }
    return port.backend->Read(port.timeouts, buffer, size, received, &detail);
}

int ReadPortDetailed(PortSession& session, char* buffer, int size, int& received,
                     ReadDetail& detail) {
    return ReadPortDetailed(HoldPort(session), buffer, size, received, detail);
}

void CancelPortRead(PortSession& session) {
    // A plain pointer load and an eventfd write: fit for a signal handler.
    if (PortBackend* backend = session.backend.get()) {
        backend->Cancel();
    }
}

void CancelPortRead(const HeldPort& port) {
    if (port.backend != nullptr) {
        port.backend->Cancel();
    }
}

void ClearPortCancel(PortSession& session) {
    if (session.backend != nullptr) {
        session.backend->ClearCancel();
    }
}
