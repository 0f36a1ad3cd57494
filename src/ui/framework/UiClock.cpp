/*
 * Divides fixed waits by one shared divisor, which SetFixedWaitDivisor keeps at 1 or more so that
 * FixedWaitMs never divides by zero.
 */
#include "ui/framework/UiClock.h"

#include <chrono>
#include <thread>

namespace {
int waitDivisor = 1;
} // namespace

int FixedWaitMs(int ms) {
    if (ms <= 0) {
        return 0;
    }
    const int scaled = ms / waitDivisor;
    // With divisor 10, 2000 ms becomes 200, while 5 ms divides to 0 and is raised to 1.
    return scaled < 1 ? 1 : scaled;
}

void SetFixedWaitDivisor(int divisor) {
    waitDivisor = divisor < 1 ? 1 : divisor;
}

int FixedWaitDivisor() {
    return waitDivisor;
}

void SleepFixedMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(FixedWaitMs(ms)));
}

ScopedFixedWaitDivisor::ScopedFixedWaitDivisor(int divisor) : previous_(waitDivisor) {
    SetFixedWaitDivisor(divisor);
}

ScopedFixedWaitDivisor::~ScopedFixedWaitDivisor() {
    waitDivisor = previous_;
}
