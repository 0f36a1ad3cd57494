#include "send/SendExchange.h"

#include "terminal/Transaction.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace {

constexpr long long kPassMs = 10;
// One display pass follows every 20 counted passes; it does not count towards the limit.
constexpr long long kCountedPerDisplayPass = 20;
constexpr long long kPublishPauseMs = 50;

void StoreFailedRead(PortSession& session) {
    session.workerStatus = kWorkerReadFailed;
    session.receivedLength = -1;
    session.lastByteNs = 0;
}

// Sleeps until the monotonic time `until` (ns); a signal ends the sleep early.
void SleepUntil(int64_t until) {
    const timespec at{static_cast<time_t>(until / 1000000000),
                      static_cast<long>(until % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

// The read's own total time-out for a read of size bytes, in milliseconds.
long long OwnReadTotalMs(const PortTimeouts& timeouts, int size) {
    return static_cast<long long>(timeouts.readTotalMultiplier) * size + timeouts.readTotalConstant;
}

} // namespace

long long ResponseTimeoutMs(const SettingsRecord& settings) {
    // The wait ends on the first counted pass past the limit.
    const long long counted = static_cast<long long>(ResponseTimeoutPasses(settings)) + 1;
    return (counted + counted / kCountedPerDisplayPass) * kPassMs;
}

ResponseStatus ExchangeOnThisThread(PortSession& session, const SettingsRecord& settings,
                                    std::string_view command, ExchangeWaits waits,
                                    ExchangeBuffers& buffers) {
    const int64_t started = MonotonicNs();
    const bool timeoutOn = settings.R_TIMEOUT == "ON";
    const int64_t deadline =
        timeoutOn ? started + ResponseTimeoutMs(settings) * kNsPerMs : INT64_MAX;

    const DelimiterFrame& delimiter = LookupDelimiter(settings.DELIMITER);
    buffers.frame.assign(delimiter.before).append(command).append(delimiter.after);
    // A failed purge is not reported: the read decides the outcome.
    PurgePort(session);
    session.writeNs = MonotonicNs();
    if (!WritePortText(session, buffers.frame, static_cast<unsigned char>(delimiter.endByte))) {
        StoreFailedRead(session);
        return StatusCommError;
    }
    ClearPortError(session);

    // The response time-out bounds the read: its total time-out is cut to what is left of it.
    const PortTimeouts own = session.timeouts;
    const long long leftMs = std::max<int64_t>(0, (deadline - MonotonicNs()) / kNsPerMs);
    const bool cut = timeoutOn && leftMs < OwnReadTotalMs(own, kReadSize);
    if (cut) {
        session.timeouts.readTotalMultiplier = 0;
        session.timeouts.readTotalConstant = static_cast<int>(std::min<long long>(leftMs, INT_MAX));
    }
    int n = 0;
    ReadDetail detail;
    if (waits.untilDelimiter) {
        detail.stopAt = delimiter.after;
    }
    const int read = ReadPortDetailed(session, buffers.received.data(), kReadSize, n, detail);
    session.timeouts = own;
    if (read == kPortReadCancelled) {
        return StatusAborted;
    }
    if (read != kPortReadOk) {
        StoreFailedRead(session);
        return StatusCommError;
    }
    if (cut && detail.end == ReadEndTotal) {
        return StatusTimeout; // the response time-out ended the read
    }
    session.workerStatus =
        ApplyReceiveLimit(buffers.received.data(), n, LookupReceiveLimit(settings.COM_BUF).limit,
                          session.replyBuffer.data(), session.receivedLength);
    session.lastByteNs = detail.lastByteNs;
    session.readEnd = detail.end;
    if (!waits.untilDelimiter) {
        const int64_t publish = MonotonicNs() + kPublishPauseMs * kNsPerMs;
        SleepUntil(std::min(publish, deadline));
        if (publish > deadline) {
            return StatusTimeout;
        }
    }
    return JudgeReply(session.workerStatus, session.replyBuffer.data(), settings.DELIMITER,
                      session.replyText);
}
