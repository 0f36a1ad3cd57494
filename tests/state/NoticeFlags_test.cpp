/*
 * Checks the global notice flags through the table that holds their addresses. One test raises
 * every listed flag and then clears them all; the other calls each refresh function on cleared
 * flags and compares the whole table with an expected set. The flags are shared state, so each
 * check first puts them into a known state.
 */
#include "state/NoticeFlags.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(NoticeFlags, ClearLowersEveryFlagOfTheList) {
    // With an empty list both loops would pass without checking anything.
    ASSERT_GT(kNoticeFlagCount, 0);
    for (int i = 0; i < kNoticeFlagCount; ++i) {
        *kNoticeFlags[i].flag = true;
    }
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

TEST(NoticeFlags, NamedRefreshSetsRaiseTheirFlagsAndNothingElse) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearNoticeFlags();
        c.raise();
        for (int i = 0; i < kNoticeFlagCount; ++i) {
            // Membership in the set is the expected value, so a flag left down and an extra one
            // raised both fail.
            EXPECT_EQ(*kNoticeFlags[i].flag, c.raised.count(kNoticeFlags[i].flag) == 1)
                << kNoticeFlags[i].name;
        }
    }
    // Leaves the globals lowered for tests that run later in the same process.
    ClearNoticeFlags();
}
