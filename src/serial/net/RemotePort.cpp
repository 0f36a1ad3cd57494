#include "RemotePort.h"

#include "RemoteConnect.h"
#include "serial/posix/PosixPort.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The Telnet option of RFC 2217 and its client commands; a server answers command n with
// n + 100.
constexpr unsigned char kComPortOption = 44;
constexpr unsigned char kSetBaudRate = 1;
constexpr unsigned char kSetDataSize = 2;
constexpr unsigned char kSetParity = 3;
constexpr unsigned char kSetStopSize = 4;
constexpr unsigned char kSetControl = 5;
constexpr unsigned char kPurgeData = 12;
constexpr unsigned char kServerAnswerOffset = 100;
constexpr unsigned char kControlNoFlow = 1;
constexpr unsigned char kPurgeBoth = 3;
constexpr unsigned kAllLineAnswers = (1u << kSetBaudRate) | (1u << kSetDataSize) |
                                     (1u << kSetParity) | (1u << kSetStopSize) |
                                     (1u << kSetControl);

struct ParityCode {
    PortParity parity;
    unsigned char code;
};
constexpr std::array<ParityCode, 3> kParityCodes{{
    {PortParity::None, 1},
    {PortParity::Odd, 2},
    {PortParity::Even, 3},
}};

struct StopCode {
    PortStopBits stopBits;
    unsigned char code;
};
constexpr std::array<StopCode, 3> kStopCodes{{
    {PortStopBits::One, 1},
    {PortStopBits::Two, 2},
    {PortStopBits::OneAndHalf, 3},
}};

// Binary both ways, so CR and NUL pass untouched; the COM port option is ours to offer.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {kComPortOption, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// The pause before a connection the server refused or ended at once is tried again.
constexpr int kRetryPauseMs = 10;
constexpr int64_t kNsPerMs = 1000000;
constexpr size_t kReceiveChunk = 4096;
constexpr size_t kHeldLimit = 65536;

void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* user) {
    RemoteLink& link = *static_cast<RemoteLink*>(user);
    switch (event->type) {
    case TELNET_EV_DATA:
        // Like a driver's receive buffer, what is kept is bounded: a server that floods the
        // line between reads loses the excess instead of filling the memory.
        if (!link.discarding && link.held.size() < kHeldLimit) {
            link.held.append(event->data.buffer,
                             std::min(event->data.size, kHeldLimit - link.held.size()));
        }
        break;
    case TELNET_EV_SEND:
        link.out.append(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_DO:
        if (event->neg.telopt == kComPortOption) {
            link.comPortAccepted = true;
        }
        break;
    case TELNET_EV_DONT:
    case TELNET_EV_WONT:
        if (event->neg.telopt == kComPortOption) {
            link.comPortRefused = true;
        }
        break;
    case TELNET_EV_SUBNEGOTIATION: {
        if (event->sub.telopt != kComPortOption || event->sub.size == 0) {
            break;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(event->sub.buffer);
        if (bytes[0] < kServerAnswerOffset) {
            break;
        }
        const unsigned command = bytes[0] - kServerAnswerOffset;
        if (command < 32) {
            link.answered |= 1u << command;
        }
        if (command == kSetBaudRate && event->sub.size >= 5) {
            link.baudAnswer = (uint32_t{bytes[1]} << 24) | (uint32_t{bytes[2]} << 16) |
                              (uint32_t{bytes[3]} << 8) | uint32_t{bytes[4]};
        }
        break;
    }
    case TELNET_EV_ERROR:
        link.broken = true;
        break;
    default:
        break;
    }
}

// Sends all of data before the deadline; the number sent goes to sent. A failed send is a
// connection gone (vanished set).
bool SendAll(int fd, const char* data, size_t size, int64_t deadline, size_t& sent,
             bool& vanished) {
    sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            vanished = true;
            return false;
        }
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0) {
            return false;
        }
        pollfd out{fd, POLLOUT, 0};
        const int ready = poll(&out, 1, static_cast<int>((left + kNsPerMs - 1) / kNsPerMs));
        if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            vanished = true;
            return false;
        }
    }
    return true;
}

// Sends the protocol bytes libtelnet has produced.
bool FlushProtocol(RemoteLink& link, int64_t deadline, bool& vanished) {
    if (link.out.empty()) {
        return true;
    }
    size_t sent = 0;
    const bool ok = SendAll(link.fd, link.out.data(), link.out.size(), deadline, sent, vanished);
    link.out.erase(0, sent);
    return ok;
}

// Acknowledges at once what arrives: a server that sends in small pieces (ser2net forwards 64
// bytes at a time) and waits for the acknowledgement of each (Nagle's rule) would otherwise
// wait out the delayed acknowledgement, a gap longer than a fast line's read interval.
ssize_t ReceiveNow(int fd, char* buffer, size_t size) {
    const ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
    const int saved = errno;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    errno = saved;
    return n;
}

// Feeds what the socket holds now into libtelnet: the count received, 0 at the end of the
// stream, -1 with errno.
ssize_t ReceiveIntoTelnet(RemoteLink& link) {
    std::array<char, kReceiveChunk> chunk;
    const ssize_t n = ReceiveNow(link.fd, chunk.data(), chunk.size());
    if (n > 0) {
        telnet_recv(link.telnet, chunk.data(), static_cast<size_t>(n));
        // Answers to the server's own negotiation go out at once, without waiting for room.
        bool vanished = false;
        FlushProtocol(link, MonotonicNs(), vanished);
        if (link.broken || vanished) {
            errno = EIO;
            return -1;
        }
    }
    return n;
}

enum class WaitResult { Done, TimedOut, Closed };

// Receives until done() holds, the server ends the connection, or the deadline.
template <typename Done> WaitResult ReceiveUntil(RemoteLink& link, int64_t deadline, Done done) {
    while (!done()) {
        if (link.comPortRefused) {
            return WaitResult::Closed;
        }
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0) {
            return WaitResult::TimedOut;
        }
        pollfd in{link.fd, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>((left + kNsPerMs - 1) / kNsPerMs));
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ReceiveIntoTelnet(link);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return WaitResult::Closed;
        }
    }
    return WaitResult::Done;
}

void SendLineCommand(RemoteLink& link, unsigned char command, const unsigned char* value,
                     size_t size) {
    std::array<char, 5> bytes{};
    bytes[0] = static_cast<char>(command);
    for (size_t i = 0; i < size && i + 1 < bytes.size(); ++i) {
        bytes[i + 1] = static_cast<char>(value[i]);
    }
    telnet_subnegotiation(link.telnet, kComPortOption, bytes.data(), size + 1);
}

unsigned char ParityCodeOf(PortParity parity) {
    for (const ParityCode& row : kParityCodes) {
        if (row.parity == parity) {
            return row.code;
        }
    }
    return 1;
}

unsigned char StopCodeOf(PortStopBits stopBits) {
    for (const StopCode& row : kStopCodes) {
        if (row.stopBits == stopBits) {
            return row.code;
        }
    }
    return 1;
}

void SendLineParameters(RemoteLink& link, const LineParameters& params) {
    const auto rate = static_cast<uint32_t>(params.baudRate);
    const unsigned char baud[4] = {
        static_cast<unsigned char>(rate >> 24), static_cast<unsigned char>(rate >> 16),
        static_cast<unsigned char>(rate >> 8), static_cast<unsigned char>(rate)};
    SendLineCommand(link, kSetBaudRate, baud, sizeof baud);
    const unsigned char dataSize = static_cast<unsigned char>(params.dataBits);
    SendLineCommand(link, kSetDataSize, &dataSize, 1);
    const unsigned char parity = ParityCodeOf(params.parity);
    SendLineCommand(link, kSetParity, &parity, 1);
    const unsigned char stop = StopCodeOf(params.stopBits);
    SendLineCommand(link, kSetStopSize, &stop, 1);
    SendLineCommand(link, kSetControl, &kControlNoFlow, 1);
}

// As the termios backend judges its read-back: a UART's tolerance of 3 %.
bool NearRate(uint32_t actual, int wanted) {
    return actual > 0 && std::llabs(static_cast<long long>(actual) - wanted) * 100 <=
                             static_cast<long long>(wanted) * 3;
}

void Disconnect(RemoteLink& link) {
    if (link.fd >= 0) {
        shutdown(link.fd, SHUT_RDWR);
        close(link.fd);
        link.fd = -1;
    }
    if (link.telnet != nullptr) {
        telnet_free(link.telnet);
        link.telnet = nullptr;
    }
    link.held.clear();
    link.out.clear();
    link.comPortAccepted = false;
    link.comPortRefused = false;
    link.broken = false;
    link.answered = 0;
    link.baudAnswer = 0;
}

// Connects and, for RFC 2217, has the server take the COM port option.
WaitResult ConnectLink(RemoteLink& link, int64_t deadline) {
    link.fd = ConnectWithin(link.address, deadline);
    if (link.fd < 0) {
        return MonotonicNs() < deadline ? WaitResult::Closed : WaitResult::TimedOut;
    }
    if (link.address.kind == RemoteKind::RawTcp) {
        return WaitResult::Done;
    }
    link.telnet = telnet_init(kTelnetOptions, OnTelnetEvent, 0, &link);
    if (link.telnet == nullptr) {
        return WaitResult::TimedOut;
    }
    telnet_negotiate(link.telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(link.telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(link.telnet, TELNET_WILL, kComPortOption);
    bool vanished = false;
    if (!FlushProtocol(link, deadline, vanished)) {
        return WaitResult::Closed;
    }
    return ReceiveUntil(link, deadline, [&link] { return link.comPortAccepted; });
}

// The bytes of a raw line as they come.
class SocketSource : public ReadSource {
public:
    ssize_t Read(int fd, char* buffer, size_t size) override {
        return ReceiveNow(fd, buffer, size);
    }
};

// The stream of an RFC 2217 line without its protocol bytes.
class TelnetSource : public ReadSource {
public:
    explicit TelnetSource(RemoteLink& link) : link_(link) {}
    ssize_t Read(int, char* buffer, size_t size) override {
        if (link_.held.empty()) {
            const ssize_t n = ReceiveIntoTelnet(link_);
            if (n <= 0) {
                return n;
            }
            if (link_.held.empty()) {
                errno = EAGAIN;
                return -1;
            }
        }
        const size_t taken = size < link_.held.size() ? size : link_.held.size();
        link_.held.copy(buffer, taken);
        link_.held.erase(0, taken);
        return static_cast<ssize_t>(taken);
    }
    bool HasHeld() const override { return !link_.held.empty(); }

private:
    RemoteLink& link_;
};

int64_t WriteDeadline(const PortTimeouts& timeouts, int size) {
    const int64_t ms =
        static_cast<int64_t>(timeouts.writeTotalMultiplier) * size + timeouts.writeTotalConstant;
    return MonotonicNs() + (ms > 0 ? ms : 0) * kNsPerMs;
}

} // namespace

RemoteLink::~RemoteLink() {
    Disconnect(*this);
}

int OpenRemotePort(const std::string& path, const LineParameters& params,
                   std::unique_ptr<RemoteLink>& link) {
    link = std::make_unique<RemoteLink>();
    link->path = path;
    if (!ParseRemoteAddress(path, link->address)) {
        link.reset();
        return kRemoteUnreachable;
    }
    const int64_t deadline = MonotonicNs() + kRemoteOpenLimitMs * kNsPerMs;
    WaitResult connected = WaitResult::Closed;
    // A server takes a new client for a line only once it has let the last one go, which it
    // may not have done yet when a connection was just closed (a reset, a presence check): a
    // refused or at once ended connection is tried again, a little later, within the limit.
    for (;;) {
        Disconnect(*link);
        connected = ConnectLink(*link, deadline);
        if (connected != WaitResult::Closed || link->comPortRefused ||
            MonotonicNs() + kRetryPauseMs * kNsPerMs >= deadline) {
            break;
        }
        poll(nullptr, 0, kRetryPauseMs);
    }
    if (connected != WaitResult::Done) {
        link.reset();
        return kRemoteUnreachable;
    }
    if (link->address.kind == RemoteKind::RawTcp) {
        return kRemoteOpened;
    }
    SendLineParameters(*link, params);
    bool vanished = false;
    if (!FlushProtocol(*link, deadline, vanished)) {
        link.reset();
        return kRemoteUnreachable;
    }
    RemoteLink& open = *link;
    if (ReceiveUntil(open, deadline, [&open] {
            return (open.answered & kAllLineAnswers) == kAllLineAnswers;
        }) != WaitResult::Done) {
        link.reset();
        return kRemoteUnreachable;
    }
    return NearRate(open.baudAnswer, params.baudRate) ? kRemoteOpened : kRemoteRefused;
}

bool CloseRemotePort(RemoteLink& link) {
    bool closed = true;
    if (link.fd >= 0) {
        shutdown(link.fd, SHUT_RDWR);
        closed = close(link.fd) == 0;
        link.fd = -1;
    }
    Disconnect(link);
    return closed;
}

int ReadRemotePort(RemoteLink& link, int wakeFd, const PortTimeouts& timeouts, char* buffer,
                   int size, int& received, bool& vanished, ReadDetail* detail) {
    if (link.telnet == nullptr) {
        SocketSource source;
        return ReadWithRules(link.fd, wakeFd, timeouts, buffer, size, received, vanished, source,
                             detail);
    }
    TelnetSource source(link);
    return ReadWithRules(link.fd, wakeFd, timeouts, buffer, size, received, vanished, source,
                         detail);
}

bool WriteRemotePort(RemoteLink& link, const PortTimeouts& timeouts, const char* data, int size,
                     bool& vanished) {
    if (link.fd < 0 || vanished) {
        return false;
    }
    const int64_t deadline = WriteDeadline(timeouts, size);
    if (link.telnet == nullptr) {
        size_t sent = 0;
        const bool all =
            SendAll(link.fd, data, static_cast<size_t>(size), deadline, sent, vanished);
        // The write time-out ends the write with what went out so far.
        return all || (!vanished && sent > 0);
    }
    // libtelnet doubles every 0xFF byte of the data into out.
    telnet_send(link.telnet, data, static_cast<size_t>(size));
    return FlushProtocol(link, deadline, vanished);
}

bool PurgeRemotePort(RemoteLink& link, bool& vanished) {
    if (link.fd < 0 || vanished) {
        return false;
    }
    if (link.telnet != nullptr) {
        const unsigned char both = kPurgeBoth;
        SendLineCommand(link, kPurgeData, &both, 1);
        if (!FlushProtocol(link, MonotonicNs() + kRemoteOpenLimitMs * kNsPerMs, vanished)) {
            return false;
        }
    }
    link.held.clear();
    // What already arrived is dropped; the server's own answers still reach libtelnet.
    link.discarding = true;
    for (;;) {
        ssize_t n = 0;
        if (link.telnet != nullptr) {
            n = ReceiveIntoTelnet(link);
        } else {
            std::array<char, kReceiveChunk> chunk;
            n = recv(link.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        }
        if (n > 0) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        link.discarding = false;
        if (n == 0 || errno != EAGAIN) {
            vanished = true;
            return false;
        }
        return true;
    }
}
