/*
 * Turns time-outs into absolute monotonic deadlines and runs a read as a loop of short waits
 * against them. Each pass of ReadWithRules picks the nearer of the total and the gap deadline,
 * lets WaitReady sleep until data, a wake-up or that deadline, then takes whatever the source has.
 * The loop head alone decides which time-out ended the read. vanished belongs to the caller and is
 * sticky: once set, later reads with it fail at once without touching the descriptor.
 */
#include "serial/ReadRules.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <string_view>

namespace {

// Clamps a deadline already passed to zero, because ppoll rejects a negative span with EINVAL.
// 1500000000 ns becomes 1 s and 500000000 ns.
timespec SpanOf(int64_t ns) {
    if (ns < 0) {
        ns = 0;
    }
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t TotalDeadline(int64_t start, int multiplier, int constant, int size) {
    if (multiplier <= 0 && constant <= 0) {
        return kNoDeadline;
    }
    // Computed in 64 bits so that a large multiplier and size do not overflow an int. Multiplier
    // 2, constant 50 and 100 bytes give 2 x 100 + 50 = 250 ms.
    const int64_t ms = static_cast<int64_t>(multiplier > 0 ? multiplier : 0) * size +
                       (constant > 0 ? constant : 0);
    return start + ms * kNsPerMs;
}

PollEnd WaitReady(int fd, short events, int wakeFd, int64_t deadline, short& revents, int& error) {
    revents = 0;
    error = 0;
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        // With no wake-up descriptor the second entry is left out of the poll.
        const nfds_t count = wakeFd >= 0 ? 2 : 1;
        int ready = 0;
        if (deadline == kNoDeadline) {
            ready = ppoll(fds, count, nullptr, nullptr);
        } else {
            // The span is worked out again on each pass, so a signal that interrupts ppoll does
            // not lengthen the wait.
            const timespec span = SpanOf(deadline - MonotonicNs());
            ready = ppoll(fds, count, &span, nullptr);
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return PollEnd::Failed;
        }
        if (ready == 0) {
            return PollEnd::TimedOut;
        }
        // The wake-up is looked at first: a cancel wins over data that arrived at the same moment,
        // and revents then stays 0.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            return PollEnd::Woken;
        }
        revents = fds[0].revents;
        return PollEnd::Ready;
    }
}

int ReadWithRules(int fd, int wakeFd, const PortTimeouts& timeouts, char* buffer, int size,
                  int& received, bool& vanished, ReadSource& source, ReadDetail* detail) {
    received = 0;
    ReadDetail unused;
    ReadDetail& how = detail != nullptr ? *detail : unused;
    how.end = ReadEndTotal;
    how.lastByteNs = 0;
    if (fd < 0 || vanished) {
        return kPortReadFailed;
    }
    // A request for no bytes counts as a buffer already full and succeeds without waiting.
    if (size <= 0) {
        how.end = ReadEndFull;
        return kPortReadOk;
    }
    const std::string_view stopAt = how.stopAt;
    const int64_t totalDeadline = TotalDeadline(MonotonicNs(), timeouts.readTotalMultiplier,
                                                timeouts.readTotalConstant, size);
    int64_t lastByte = 0;
    for (;;) {
        int64_t deadline = totalDeadline;
        bool gapDeadline = false;
        // The read ends on the first gap after data that is longer than the interval.
        if (received > 0 && timeouts.readInterval > 0) {
            // Runs from the last byte, so every arrival restarts it; before the first byte only
            // the total applies. Last byte at 100 ms with an interval of 20 ms gives 120 ms,
            // unless the total deadline comes sooner.
            const int64_t gapEnd = lastByte + timeouts.readInterval * kNsPerMs;
            if (gapEnd < deadline) {
                deadline = gapEnd;
                gapDeadline = true;
            }
        }
        if (deadline != kNoDeadline && MonotonicNs() >= deadline) {
            how.end = gapDeadline ? ReadEndGap : ReadEndTotal;
            return kPortReadOk;
        }
        // Bytes the source already holds are taken without waiting.
        short events = POLLIN;
        if (!source.HasHeld()) {
            int error = 0;
            const PollEnd end = WaitReady(fd, POLLIN, wakeFd, deadline, events, error);
            if (end == PollEnd::Failed) {
                return kPortReadFailed;
            }
            // Back to the loop head, which knows whether the gap or the total deadline passed.
            if (end == PollEnd::TimedOut) {
                continue;
            }
            if (end == PollEnd::Woken) {
                return kPortReadCancelled;
            }
            if ((events & (POLLERR | POLLNVAL)) != 0) {
                vanished = true;
                return kPortReadFailed;
            }
            // POLLHUP goes on to the read as well, since bytes received before the hang-up may
            // still be waiting.
            if ((events & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
        }
        const ssize_t n = source.Read(fd, buffer + received, static_cast<size_t>(size - received));
        if (n > 0) {
            const int before = received;
            received += static_cast<int>(n);
            lastByte = MonotonicNs();
            how.lastByteNs = lastByte;
            if (received == size) {
                how.end = ReadEndFull;
                return kPortReadOk;
            }
            if (!stopAt.empty()) {
                // The stop bytes may straddle two reads: look again from where they could begin.
                const int from = std::max(0, before - static_cast<int>(stopAt.size()) + 1);
                // With two stop bytes and 5 bytes held before this read, the search starts at
                // index 4, so a pair split across indexes 4 and 5 is found.
                const std::string_view got(buffer + from, static_cast<size_t>(received - from));
                const size_t at = got.find(stopAt);
                if (at != std::string_view::npos) {
                    // The reply ends there; bytes read past it are what a purge would drop.
                    received = from + static_cast<int>(at + stopAt.size());
                    how.end = ReadEndStop;
                    return kPortReadOk;
                }
            }
            continue;
        }
        // Nothing for the reader yet, so wait again. After a hang-up this would spin, as poll
        // keeps reporting POLLHUP at once; that case therefore falls through to vanished.
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && (events & POLLHUP) == 0) {
            continue;
        }
        // End of file after POLLIN, EIO, or a hang-up: the device is gone.
        vanished = true;
        return kPortReadFailed;
    }
}
