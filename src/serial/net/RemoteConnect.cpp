/*
 * Opens TCP connections to a named host within one absolute deadline that covers both the name
 * look-up and the connects. ConnectWithin calls StartConnect for one address at a time, waits for
 * the outcome, and on failure closes the socket and resumes at the index StartConnect handed back.
 * Resolve runs a real name look-up on a detached thread, because getaddrinfo cannot be given a
 * time limit. A connected socket is tuned, stays non-blocking and belongs to the caller.
 */
#include "serial/net/RemoteConnect.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A server that stops answering is noticed within about ten seconds, idle or not.
constexpr int kKeepIdleSeconds = 5;
// On an idle connection the first probe goes out after 5 s and three unanswered ones 2 s apart end
// it: 5 + 3 x 2 = 11 s. The user time-out below covers sent data that is never acknowledged.
constexpr int kKeepIntervalSeconds = 2;
constexpr int kKeepProbes = 3;
constexpr unsigned kUserTimeoutMs = 10000;

// The result is ignored: an option the system refuses does not fail the connection.
void SetOption(int fd, int level, int name, int value) {
    setsockopt(fd, level, name, &value, sizeof value);
}

// A name look-up that outlives its caller's patience: the caller waits until its deadline and
// then leaves; the look-up ends on its own thread and frees its answer.
struct Lookup {
    // Guards the three fields below, which the waiting caller and the look-up thread share.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    addrinfo* result = nullptr;
};

std::mutex LookupMutex;
NameLookup InstalledLookup;

int LookUpName(const std::string& host, const std::string& port, const addrinfo& hints,
               addrinfo** answer) {
    // The hook is copied under the lock and called outside it, so a slow look-up does not block
    // SetNameLookup or other look-ups.
    NameLookup lookup;
    {
        const std::lock_guard<std::mutex> hold(LookupMutex);
        lookup = InstalledLookup;
    }
    if (lookup) {
        return lookup(host, port, hints, answer);
    }
    return getaddrinfo(host.c_str(), port.c_str(), &hints, answer);
}

addrinfo* Resolve(const RemoteAddress& address, int64_t deadlineNs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    // An address needs no look-up and is answered at once.
    if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) == 0) {
        return found;
    }
    // Shared by the caller and the thread, so the state lives until the later of the two is done.
    // Host and port are copied into the thread for the same reason: the caller's address may be
    // gone by then.
    auto lookup = std::make_shared<Lookup>();
    const bool started = RunDetached([lookup, host = address.host, port = address.port] {
        addrinfo nameHints{};
        nameHints.ai_family = AF_UNSPEC;
        nameHints.ai_socktype = SOCK_STREAM;
        nameHints.ai_flags = AI_NUMERICSERV;
        addrinfo* answer = nullptr;
        if (LookUpName(host, port, nameHints, &answer) != 0) {
            answer = nullptr;
        }
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        // finished and abandoned are decided under one mutex, so the answer has exactly one owner:
        // this thread frees it when the caller has left, otherwise the caller receives it.
        if (lookup->abandoned) {
            if (answer != nullptr) {
                freeaddrinfo(answer);
            }
        } else {
            lookup->result = answer;
        }
        lookup->finished = true;
        lookup->done.notify_all();
    });
    if (!started) {
        return nullptr;
    }
    std::unique_lock<std::mutex> hold(lookup->mutex);
    const int64_t left = deadlineNs - MonotonicNs();
    // The predicate covers a look-up that finished before the wait began as well as spurious
    // wake-ups. With no time left it is still checked once.
    lookup->done.wait_for(hold, std::chrono::nanoseconds(left > 0 ? left : 0),
                          [&lookup] { return lookup->finished; });
    if (!lookup->finished) {
        lookup->abandoned = true;
        return nullptr;
    }
    // Null when the look-up itself failed; otherwise the caller must release it with freeaddrinfo.
    return lookup->result;
}

} // namespace

void SetNameLookup(NameLookup lookup) {
    const std::lock_guard<std::mutex> hold(LookupMutex);
    InstalledLookup = std::move(lookup);
}

PendingConnect StartConnect(const RemoteAddress& address, int64_t deadlineNs, int skip) {
    addrinfo* found = Resolve(address, deadlineNs);
    if (found == nullptr) {
        PendingConnect none;
        // Resolve returns null for a failed look-up and for a late one alike; the clock tells them
        // apart.
        none.error = MonotonicNs() < deadlineNs ? EHOSTUNREACH : ETIMEDOUT;
        return none;
    }
    // IPv4 first: a server bound to 0.0.0.0 or 127.0.0.1 answers a name that also has an IPv6
    // address (localhost) on the first try.
    std::vector<const addrinfo*> order;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        order.push_back(at);
    }
    // Stable, so the addresses keep the resolver's order within each group.
    std::stable_partition(order.begin(), order.end(),
                          [](const addrinfo* at) { return at->ai_family == AF_INET; });
    PendingConnect pending;
    pending.error = EHOSTUNREACH;
    // skip is an index into this sorted order, not the resolver's. Each call resolves the name
    // again before applying it.
    for (size_t i = static_cast<size_t>(skip < 0 ? 0 : skip); i < order.size(); ++i) {
        const addrinfo* at = order[i];
        const int fd =
            socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0) {
            pending.error = errno;
            continue;
        }
        const bool now = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
        if (now || errno == EINPROGRESS) {
            // next is where a later call resumes: with three addresses, a connect begun on index 0
            // gives 1, and one begun on index 2 gives -1, meaning none is left.
            pending = {fd, now, i + 1 < order.size() ? static_cast<int>(i + 1) : -1, 0};
            break;
        }
        // Saved before close, which may change errno. The last failure is what the caller sees
        // when no address could be started.
        pending.error = errno;
        close(fd);
    }
    freeaddrinfo(found);
    return pending;
}

// Reading SO_ERROR also clears it, so the outcome of a connect can be fetched only once.
int ConnectError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

ConnectResult ConnectWithin(const RemoteAddress& address, int64_t deadlineNs) {
    // Each address of the name in turn, until one takes the connection or the time is up.
    int skip = 0;
    // Stands when the deadline has passed before the first attempt.
    int error = ETIMEDOUT;
    while (skip >= 0 && MonotonicNs() < deadlineNs) {
        const PendingConnect pending = StartConnect(address, deadlineNs, skip);
        // StartConnect has already gone through all remaining addresses here, so there is nothing
        // left to resume.
        if (pending.fd < 0) {
            return {-1, pending.error};
        }
        bool connected = pending.connected;
        while (!connected) {
            const int64_t left = deadlineNs - MonotonicNs();
            if (left <= 0) {
                error = ETIMEDOUT;
                break;
            }
            pollfd out{pending.fd, POLLOUT, 0};
            // Rounded up to whole milliseconds: 300000 ns left becomes 1 ms, where rounding down
            // to 0 would make the loop spin until the deadline.
            const int ready = poll(&out, 1, static_cast<int>((left + kNsPerMs - 1) / kNsPerMs));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                error = errno;
                break;
            }
            if (ready == 0) {
                error = ETIMEDOUT;
                break;
            }
            // A socket turns writable when its connect fails as well as when it succeeds; only the
            // pending error tells which.
            error = ConnectError(pending.fd);
            if (error != 0) {
                break;
            }
            connected = true;
        }
        if (connected) {
            TuneLineSocket(pending.fd);
            return {pending.fd, 0};
        }
        // After a time-out this also gives up the connect still in progress; the outer loop then
        // ends on the deadline.
        close(pending.fd);
        skip = pending.next;
    }
    return {-1, error};
}

bool RunDetached(std::function<void()> work) {
    // std::thread reports a thread the system refuses by an exception; the callers of the serial
    // layer get a result instead.
    try {
        // Nobody joins the thread, so work must own all it uses. The catch covers only the start:
        // an exception that escapes work on the new thread ends the program.
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void TuneLineSocket(int fd) {
    // Sends small writes at once instead of holding them back to be merged while earlier data is
    // unacknowledged.
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
    SetOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUserTimeoutMs));
}
