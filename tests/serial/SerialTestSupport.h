// Test helpers of the serial layer: the shared temporary folder, pty pair and devsim launcher,
// and a millisecond clock for the time-out checks.
#pragma once

#include "DevsimProcess.h"
#include "PtyPair.h"
#include "TempFolder.h"

#include <chrono>
#include <cstdint>

namespace serialtest {

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace serialtest
