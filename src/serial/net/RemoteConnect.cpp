#include "RemoteConnect.h"

#include <cerrno>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A server that stops answering is noticed within about ten seconds, idle or not.
constexpr int kKeepIdleSeconds = 5;
constexpr int kKeepIntervalSeconds = 2;
constexpr int kKeepProbes = 3;
constexpr unsigned kUserTimeoutMs = 10000;
constexpr int64_t kNsPerMs = 1000000;

void SetOption(int fd, int level, int name, int value) {
    setsockopt(fd, level, name, &value, sizeof value);
}

} // namespace

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

PendingConnect StartConnect(const RemoteAddress& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0) {
        return {};
    }
    PendingConnect pending;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        const int fd =
            socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            continue;
        }
        if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
            pending = {fd, true};
            break;
        }
        if (errno == EINPROGRESS) {
            pending = {fd, false};
            break;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return pending;
}

bool ConnectSucceeded(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

int ConnectWithin(const RemoteAddress& address, int64_t deadlineNs) {
    const PendingConnect pending = StartConnect(address);
    if (pending.fd < 0) {
        return -1;
    }
    bool connected = pending.connected;
    while (!connected) {
        const int64_t left = deadlineNs - MonotonicNs();
        if (left <= 0) {
            break;
        }
        pollfd out{pending.fd, POLLOUT, 0};
        const int ready = poll(&out, 1, static_cast<int>((left + kNsPerMs - 1) / kNsPerMs));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        if (!ConnectSucceeded(pending.fd)) {
            break;
        }
        connected = true;
    }
    if (!connected) {
        close(pending.fd);
        return -1;
    }
    TuneLineSocket(pending.fd);
    return pending.fd;
}

void TuneLineSocket(int fd) {
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
    SetOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUserTimeoutMs));
}
