/*
 * Checks the table of notice flags from both sides. One test raises the listed flags through their
 * pointers and expects a single clear to lower them; the other clears, calls one raising function
 * and compares the whole table with the set expected of it. The flags and the wake hook are
 * process-wide, so each round starts from a clear and the hook is taken out at the end.
 */
#include "state/NoticeFlags.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(NoticeFlags, ClearLowersEveryFlagOfTheList) {
    // With an empty table both loops would pass without checking anything.
    ASSERT_GT(kNoticeFlagCount, 0);
    for (int i = 0; i < kNoticeFlagCount; ++i) {
        *kNoticeFlags[i].flag = true;
    }
    // A number, not a flag: it starts away from 0 so that the clear has something to put back.
    FunctionKeyIndex = 7;
    ClearNoticeFlags();
    for (int i = 0; i < kNoticeFlagCount; ++i) {
        EXPECT_FALSE(*kNoticeFlags[i].flag) << kNoticeFlags[i].name;
    }
    EXPECT_EQ(FunctionKeyIndex, 0);
    // A few flags by their own names: the list is the one the declarations come from.
    EXPECT_FALSE(TerminalScreenOpen);
    EXPECT_FALSE(ScreenOptionOpenRequest);
    EXPECT_FALSE(FunctionKeyAppend);
}

namespace {
int Wakes = 0;
void CountWake() {
    ++Wakes;
}
} // namespace

// Each set wakes the tick that serves it: it may be raised by code outside the windows' handlers.
TEST(NoticeFlags, NamedSetsRaiseTheirFlagsAndNothingElseAndWakeTheTick) {
    struct Case {
        const char* name;
        void (*raise)();
        std::set<const bool*> raised;
    };
    const Case cases[] = {
        {"every window",
         &RaiseWindowRefreshRequests,
         {&PortNumberRefreshRequest, &FunctionKeyTableRefreshRequest, &CommandFormatRefreshRequest,
          &PortDetailsRefreshRequest, &ScreenOptionRefreshRequest, &MainOptionRefreshRequest,
          &TerminalRefreshRequest, &MainRefreshRequest}},
        {"the windows that show the port",
         &RaisePortViewRefreshRequests,
         {&PortNumberRefreshRequest, &PortDetailsRefreshRequest, &CommandFormatRefreshRequest,
          &TerminalRefreshRequest, &MainRefreshRequest}},
        {"every window that shows settings closes",
         &RaiseWindowCloseRequests,
         {&PortNumberCloseRequest, &FunctionKeyTableCloseRequest, &CommandFormatCloseRequest,
          &PortDetailsCloseRequest, &ScreenOptionCloseRequest, &MainOptionCloseRequest,
          &TerminalCloseRequest, &TerminalResetRequest, &MainRefreshRequest}},
    };
    SetNoticeWakeHook(&CountWake);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearNoticeFlags();
        // Counted from here, so that a wake during the clear is not charged to the raise.
        Wakes = 0;
        c.raise();
        EXPECT_EQ(Wakes, 1);
        for (int i = 0; i < kNoticeFlagCount; ++i) {
            // count is 1 for a member of the expected set and 0 otherwise, so a flag missing and a
            // flag too many both fail.
            EXPECT_EQ(*kNoticeFlags[i].flag, c.raised.count(kNoticeFlags[i].flag) == 1)
                << kNoticeFlags[i].name;
        }
    }
    SetNoticeWakeHook(nullptr);
    ClearNoticeFlags();
}
