#include "exchange/LineHandOver.h"

#include <algorithm>
#include <array>

bool LetLineFallQuiet(PortSession& session, std::chrono::milliseconds limit) {
    const PortTimeouts& timeouts = session.timeouts;
    const int64_t gapNs = static_cast<int64_t>(std::max(timeouts.readInterval, 0)) * 1'000'000;
    const int64_t start = MonotonicNs();
    const int64_t deadline = start + std::chrono::nanoseconds(limit).count();
    // Small reads: one that finds nothing ends at its total time-out (multiplier x size +
    // constant) instead of the long one a full buffer would get.
    int size = 1;
    if (timeouts.readTotalMultiplier > 0) {
        const int wanted = (timeouts.readInterval - timeouts.readTotalConstant +
                            timeouts.readTotalMultiplier - 1) /
                           timeouts.readTotalMultiplier;
        size = std::clamp(wanted, 1, 256);
    }
    std::array<char, 256> dropped{};
    ClearPortCancel(session);
    int64_t quietSince = start;
    while (gapNs > 0) {
        const int64_t now = MonotonicNs();
        if (now - quietSince >= gapNs || now >= deadline) {
            break;
        }
        int received = 0;
        if (ReadPort(session, dropped.data(), size, received) != kPortReadOk) {
            return false;
        }
        if (received > 0) {
            quietSince = MonotonicNs();
        }
    }
    return PurgePort(session);
}
