/*
 * Checks that fixed waits are divided by a process-wide divisor, which scoped objects set for
 * their lifetime, and that the real sleep follows it.
 */
#include "ui/framework/UiClock.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(UiClock, RealSpeedUnlessATestShortensTheWaits) {
    EXPECT_EQ(FixedWaitDivisor(), 1);
    EXPECT_EQ(FixedWaitMs(2000), 2000);
    {
        const ScopedFixedWaitDivisor fast(10);
        EXPECT_EQ(FixedWaitMs(2000), 200);
        // 5 / 10 is 0 in whole numbers and is raised to 1; a wait of 0 stays 0.
        EXPECT_EQ(FixedWaitMs(5), 1); // a wait never vanishes
        EXPECT_EQ(FixedWaitMs(0), 0);
        {
            const ScopedFixedWaitDivisor faster(100);
            EXPECT_EQ(FixedWaitMs(2000), 20);
        }
        // The inner scope gives back the divisor it found, 10, rather than 1.
        EXPECT_EQ(FixedWaitMs(2000), 200);
    }
    EXPECT_EQ(FixedWaitMs(2000), 2000);
    SetFixedWaitDivisor(0); // nonsense falls back to real speed
    EXPECT_EQ(FixedWaitDivisor(), 1);
}

TEST(UiClock, SleepLastsTheShortenedWait) {
    const ScopedFixedWaitDivisor fast(10);
    const auto start = std::chrono::steady_clock::now();
    SleepFixedMs(500);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
    EXPECT_LT(elapsed, std::chrono::milliseconds(50 + 3000));
}
