// TCP connections to port servers: a non-blocking connect bounded by a deadline, so no caller
// waits longer than it chose; the socket tuned for a serial line (no Nagle delay, keep-alive
// probes and a send time-out so a dead server is noticed).
#pragma once

#include "serial/PortTypes.h"
#include "serial/RemoteAddress.h"

#include <cstdint>
#include <functional>
#include <string>

struct addrinfo;

// A connect under way: the descriptor (-1 when none could be started, then error holds why)
// and whether it has already completed.
struct PendingConnect {
    int fd = -1;
    bool connected = false;
    // The skip that starts a connect to the name's next address, -1 when there is none.
    int next = -1;
    int error = 0;
};

// A finished connect: the connected, tuned descriptor, or -1 and the errno of the step that
// failed (ETIMEDOUT at the deadline, EHOSTUNREACH for a name that did not resolve).
struct ConnectResult {
    int fd = -1;
    int error = 0;
};

// Starts a non-blocking connect to the first address host resolves to (IPv4 ones first; skip
// passes over as many as the connects tried before). An address is taken at
// once; a name goes to the system's resolver on a thread of its own, waited for until the
// deadline (MonotonicNs time), so a slow name server holds no caller longer than it chose.
PendingConnect StartConnect(const RemoteAddress& address, int64_t deadlineNs, int skip = 0);
// The outcome of a connect that poll reported writable: 0 when it completed, else its errno.
int ConnectError(int fd);
// Connects within the deadline (MonotonicNs time), trying the name's addresses in turn.
ConnectResult ConnectWithin(const RemoteAddress& address, int64_t deadlineNs);
// How a host name is looked up: getaddrinfo's contract. Tests install one that answers slowly
// for chosen names; nullptr puts getaddrinfo back.
using NameLookup = std::function<int(const std::string& host, const std::string& port,
                                     const addrinfo& hints, addrinfo** answer)>;
void SetNameLookup(NameLookup lookup);

// Runs work on a detached thread of its own; false, with work not run, when the system has no
// thread to give (the process limit reached, no memory).
bool RunDetached(std::function<void()> work);

// TCP_NODELAY, SO_KEEPALIVE with short probe times, and TCP_USER_TIMEOUT.
void TuneLineSocket(int fd);
