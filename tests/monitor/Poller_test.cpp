#include "OrdinaryUser.h"
#include "monitor/core/Poller.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

// Without a thread to spare (its user's process limit reached) a poll does not start: the
// poller says why and is not running, and nothing ends the program.
TEST(Poller, WithoutAThreadToSpareThePollDoesNotStart) {
    const bool held = RunAsOrdinaryUser([] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_NPROC, &none);
        Poller poller;
        PollPlan plan;
        plan.command = "MEAS?";
        std::string error;
        const bool started = poller.StartShared(plan, "/nonexistent", "COM20", error);
        return !started && !poller.running() && error.starts_with("no thread to poll on (");
    });
    EXPECT_TRUE(held);
}
