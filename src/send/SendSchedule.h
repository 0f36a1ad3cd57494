// The fixed schedule of --period: exchange k starts at the start of the first one plus k
// periods. One that cannot start at its time (the exchange before it took longer) starts at
// once, late, and the ones after keep the grid: a late exchange never brings a second one
// straight after it to catch up. A slot whose exchange did not start at its time (late, or
// not at all) is missed.
#pragma once

#include <chrono>
#include <cstdint>

class PeriodSchedule {
public:
    using Clock = std::chrono::steady_clock;
    explicit PeriodSchedule(std::chrono::nanoseconds period) : period_(period) {}

    // When the next exchange starts, asked at now, just before it: the first at once; then its
    // slot of the grid when that is still ahead, else now (late, on the latest slot that went
    // by; it and the slots between it and the last exchange's are missed).
    Clock::time_point Next(Clock::time_point now);
    uint64_t missed() const { return missed_; }

private:
    std::chrono::nanoseconds period_;
    bool started_ = false;
    Clock::time_point slot_; // the slot of the last exchange
    uint64_t missed_ = 0;
};
