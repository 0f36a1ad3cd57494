#include "send/SendSchedule.h"

PeriodSchedule::Clock::time_point PeriodSchedule::Next(Clock::time_point now) {
    if (!started_) {
        started_ = true;
        slot_ = now;
        return now;
    }
    const Clock::time_point due = slot_ + period_;
    if (now <= due) {
        slot_ = due;
        return due;
    }
    // Every slot from due to the latest passed while the last exchange ran: none of them had its
    // exchange at its time; this one takes the latest, late.
    const auto passed = static_cast<uint64_t>((now - slot_) / period_);
    missed_ += passed;
    slot_ += period_ * static_cast<int64_t>(passed);
    return now;
}
