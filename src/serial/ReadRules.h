// The Windows read and write time-out rules on poll(), for every back-end: a read returns when
// its buffer is full, when a byte has arrived and the next one does not follow within the
// interval time-out, at the stop bytes of its detail, or at the total time-out (multiplier x
// bytes requested + constant); every wait also ends when the back-end's wake-up descriptor turns
// readable (a cancel or a close).
#pragma once

#include "serial/PortTypes.h"

#include <climits>
#include <cstdint>
#include <sys/types.h>

inline constexpr int64_t kNoDeadline = INT64_MAX;

// A total time-out of the rules from start: multiplier x bytes + constant; kNoDeadline when
// both are 0.
int64_t TotalDeadline(int64_t start, int multiplier, int constant, int size);

// What ended a wait of WaitReady.
enum class PollEnd { Ready, Woken, TimedOut, Failed };
// Waits until fd reports one of events (revents receives what it reported), wakeFd (-1: none)
// turns readable, or the deadline (MonotonicNs time) passes. Failed carries poll's errno in
// error.
PollEnd WaitReady(int fd, short events, int wakeFd, int64_t deadline, short& revents, int& error);

// Where a read under the rules takes its bytes once its descriptor is readable: the device
// itself, or a network line that strips its protocol out of the stream.
class ReadSource {
public:
    virtual ~ReadSource() = default;
    // As read(2) on fd: bytes stored, 0 at the end of the stream, -1 with errno (EAGAIN when
    // nothing for the reader came, for example only protocol bytes).
    virtual ssize_t Read(int fd, char* buffer, size_t size) = 0;
    // Bytes received earlier and kept, taken without waiting.
    virtual bool HasHeld() const { return false; }
};

// The read of the rules on fd through source, woken by wakeFd (kPortReadCancelled). Sets
// vanished when the device or the connection is gone. With a detail, the read also ends at its
// stop bytes and reports how it ended; bytes read past the stop bytes are not counted.
int ReadWithRules(int fd, int wakeFd, const PortTimeouts& timeouts, char* buffer, int size,
                  int& received, bool& vanished, ReadSource& source, ReadDetail* detail);
