// TCP connections to port servers: a non-blocking connect bounded by a deadline, so no caller
// waits longer than it chose; the socket tuned for a serial line (no Nagle delay, keep-alive
// probes and a send time-out so a dead server is noticed).
#pragma once

#include "RemoteAddress.h"

#include <cstdint>

// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNs();

// A connect under way: the descriptor (-1 when none could be started) and whether it has
// already completed.
struct PendingConnect {
    int fd = -1;
    bool connected = false;
};

// Starts a non-blocking connect to the first address host resolves to. The name is resolved
// first (numeric addresses at once; names through the system's resolver).
PendingConnect StartConnect(const RemoteAddress& address);
// Whether a connect that poll reported writable has completed; false when it failed.
bool ConnectSucceeded(int fd);
// Connects within the deadline (MonotonicNs time); the connected, tuned descriptor, or -1.
int ConnectWithin(const RemoteAddress& address, int64_t deadlineNs);
// TCP_NODELAY, SO_KEEPALIVE with short probe times, and TCP_USER_TIMEOUT.
void TuneLineSocket(int fd);
