#include "serial/net/RemotePort.h"

#include "serial/ReadRules.h"
#include "serial/net/RemoteConnect.h"
#include "serial/net/RemotePresence.h"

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

// Sends all of data before the deadline, a wait for room ended early by wakeFd (-1: none); the
// number sent goes to sent. A failed send is a connection gone (vanished set).
PortResult SendAll(int fd, int wakeFd, const char* data, size_t size, int64_t deadline,
                   size_t& sent, bool& vanished) {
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
            return {false, errno};
        }
        if (MonotonicNs() >= deadline) {
            return {false, ETIMEDOUT};
        }
        short revents = 0;
        int error = 0;
        const PollEnd end = WaitReady(fd, POLLOUT, wakeFd, deadline, revents, error);
        if (end == PollEnd::Failed) {
            return {false, error};
        }
        if (end == PollEnd::Woken) {
            return {false, ECANCELED};
        }
        if (end == PollEnd::Ready && (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            vanished = true;
            return {false, EPIPE};
        }
    }
    return {true, 0};
}

// Sends the protocol bytes libtelnet has produced; what could not go out stays queued.
PortResult FlushProtocol(RemoteLink& link, int wakeFd, int64_t deadline, bool& vanished) {
    if (link.out.empty()) {
        return {true, 0};
    }
    size_t sent = 0;
    const PortResult flushed =
        SendAll(link.fd, wakeFd, link.out.data(), link.out.size(), deadline, sent, vanished);
    link.out.erase(0, sent);
    return flushed;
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
        FlushProtocol(link, -1, MonotonicNs(), vanished);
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

// Connects and, for RFC 2217, has the server take the COM port option; error receives the
// cause of a failure.
WaitResult ConnectLink(RemoteLink& link, int64_t deadline, int& error) {
    const ConnectResult connected = ConnectWithin(link.address, deadline);
    link.fd = connected.fd;
    error = connected.error;
    if (link.fd < 0) {
        return MonotonicNs() < deadline ? WaitResult::Closed : WaitResult::TimedOut;
    }
    if (link.address.kind == RemoteKind::RawTcp) {
        return WaitResult::Done;
    }
    link.telnet = telnet_init(kTelnetOptions, OnTelnetEvent, 0, &link);
    if (link.telnet == nullptr) {
        error = ENOMEM;
        return WaitResult::TimedOut;
    }
    telnet_negotiate(link.telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(link.telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(link.telnet, TELNET_WILL, kComPortOption);
    bool vanished = false;
    const PortResult flushed = FlushProtocol(link, -1, deadline, vanished);
    if (!flushed.ok) {
        error = flushed.error;
        return WaitResult::Closed;
    }
    const WaitResult negotiated =
        ReceiveUntil(link, deadline, [&link] { return link.comPortAccepted; });
    // The server took the connection: whatever goes wrong now is the option not negotiated.
    error = negotiated == WaitResult::Done ? 0 : kRemoteNotRfc2217;
    return negotiated;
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

} // namespace

RemotePort::~RemotePort() {
    Disconnect(link_);
}

PortResult RemotePort::OpenLine(const std::string& path) {
    link_.path = path;
    if (!ParseRemoteAddress(path, link_.address)) {
        return {false, EINVAL};
    }
    NoteRemoteOpening(path);
    openDeadline_ = MonotonicNs() + kRemoteOpenLimitMs * kNsPerMs;
    WaitResult connected = WaitResult::Closed;
    int error = 0;
    // The cause told is the server's answer; running out of time between two refusals is not.
    int cause = 0;
    // A server takes a new client for a line only once it has let the last one go, which it
    // may not have done yet when a connection was just closed (a reset, a presence check): a
    // refused or at once ended connection is tried again, a little later, within the limit.
    for (;;) {
        Disconnect(link_);
        connected = ConnectLink(link_, openDeadline_, error);
        if (cause == 0 || error != ETIMEDOUT) {
            cause = error;
        }
        if (connected != WaitResult::Closed || link_.comPortRefused ||
            MonotonicNs() + kRetryPauseMs * kNsPerMs >= openDeadline_) {
            break;
        }
        poll(nullptr, 0, kRetryPauseMs);
    }
    if (connected != WaitResult::Done) {
        Disconnect(link_);
        NoteRemoteFailed(path);
        return {false, cause != 0 ? cause : ETIMEDOUT};
    }
    NoteRemoteConnected(path, link_.fd);
    return {true, 0};
}

LineState RemotePort::ConfigureLine(const LineParameters& params) {
    if (link_.telnet == nullptr) {
        return LineState::Set;
    }
    const int64_t now = MonotonicNs();
    const int64_t deadline =
        openDeadline_ > now ? openDeadline_ : now + kRemoteOpenLimitMs * kNsPerMs;
    SendLineParameters(link_, params);
    bool vanished = false;
    if (!FlushProtocol(link_, WakeFd(), deadline, vanished).ok) {
        return LineState::Unreadable;
    }
    RemoteLink& open = link_;
    if (ReceiveUntil(open, deadline, [&open] {
            return (open.answered & kAllLineAnswers) == kAllLineAnswers;
        }) != WaitResult::Done) {
        return LineState::Unreadable;
    }
    return NearRate(open.baudAnswer, params.baudRate) ? LineState::Set : LineState::Refused;
}

PortResult RemotePort::CloseLine() {
    bool closed = true;
    int error = 0;
    if (link_.fd >= 0) {
        // Before the shutdown, which the presence watch would take for the server's hang-up.
        NoteRemoteReleased(link_.path);
        shutdown(link_.fd, SHUT_RDWR);
        closed = close(link_.fd) == 0;
        error = closed ? 0 : errno;
        link_.fd = -1;
    }
    Disconnect(link_);
    return {closed, error};
}

int RemotePort::ReadLine(const PortTimeouts& timeouts, char* buffer, int size, int& received,
                         bool& vanished, ReadDetail* detail) {
    if (link_.telnet == nullptr) {
        SocketSource source;
        return ReadWithRules(link_.fd, WakeFd(), timeouts, buffer, size, received, vanished, source,
                             detail);
    }
    TelnetSource source(link_);
    return ReadWithRules(link_.fd, WakeFd(), timeouts, buffer, size, received, vanished, source,
                         detail);
}

namespace {

// After an RFC 2217 write cut short: keeps of out only what the server must still get to read
// the stream right, the older protocol bytes not yet sent and the second byte of an escaped
// 0xFF whose first went out, so no rest of the frame goes out ahead of the next write or purge.
// Returns the data bytes that went out whole.
int DropUnsentFrame(std::string& out, size_t before, size_t queued, const char* data, int size) {
    const size_t sent = queued - out.size();
    if (sent <= before) {
        out.resize(before - sent);
        return 0;
    }
    const size_t frameSent = sent - before;
    size_t at = 0;
    int whole = 0;
    for (int i = 0; i < size && at < frameSent; ++i) {
        const size_t length = static_cast<unsigned char>(data[i]) == 0xFF ? 2 : 1;
        if (at + length > frameSent) {
            out.assign(1, static_cast<char>(0xFF));
            return whole;
        }
        at += length;
        ++whole;
    }
    out.clear();
    return whole;
}

} // namespace

PortWriteResult RemotePort::WriteLine(const PortTimeouts& timeouts, const char* data, int size,
                                      bool& vanished) {
    const int64_t deadline = TotalDeadline(MonotonicNs(), timeouts.writeTotalMultiplier,
                                           timeouts.writeTotalConstant, size);
    PortWriteResult result;
    if (link_.telnet == nullptr) {
        size_t sent = 0;
        const PortResult all =
            SendAll(link_.fd, WakeFd(), data, static_cast<size_t>(size), deadline, sent, vanished);
        result.ok = all.ok;
        result.error = all.error;
        result.written = static_cast<int>(sent);
        return result;
    }
    const size_t before = link_.out.size();
    // libtelnet doubles every 0xFF byte of the data into out.
    telnet_send(link_.telnet, data, static_cast<size_t>(size));
    const size_t queued = link_.out.size();
    const PortResult flushed = FlushProtocol(link_, WakeFd(), deadline, vanished);
    result.ok = flushed.ok;
    result.error = flushed.error;
    result.written = flushed.ok ? size : DropUnsentFrame(link_.out, before, queued, data, size);
    return result;
}

PortResult RemotePort::PurgeLine(bool& vanished) {
    if (link_.telnet != nullptr) {
        const unsigned char both = kPurgeBoth;
        SendLineCommand(link_, kPurgeData, &both, 1);
        const PortResult flushed =
            FlushProtocol(link_, WakeFd(), MonotonicNs() + kRemoteOpenLimitMs * kNsPerMs, vanished);
        if (!flushed.ok) {
            return flushed;
        }
    }
    link_.held.clear();
    // What already arrived is dropped; the server's own answers still reach libtelnet.
    link_.discarding = true;
    for (;;) {
        ssize_t n = 0;
        if (link_.telnet != nullptr) {
            n = ReceiveIntoTelnet(link_);
        } else {
            std::array<char, kReceiveChunk> chunk;
            n = recv(link_.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        }
        if (n > 0) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        const int error = n == 0 ? EPIPE : errno;
        link_.discarding = false;
        if (n == 0 || errno != EAGAIN) {
            vanished = true;
            return {false, error};
        }
        return {true, 0};
    }
}
