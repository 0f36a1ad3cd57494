#include "state/NoticeFlags.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(NoticeFlags, ClearLowersEveryFlagOfTheList) {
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

TEST(NoticeFlags, EachFlagStandsOnceInTheList) {
    std::set<const bool*> flags;
    std::set<std::string> names;
    for (int i = 0; i < kNoticeFlagCount; ++i) {
        flags.insert(kNoticeFlags[i].flag);
        names.insert(kNoticeFlags[i].name);
    }
    EXPECT_EQ(static_cast<int>(flags.size()), kNoticeFlagCount);
    EXPECT_EQ(static_cast<int>(names.size()), kNoticeFlagCount);
}

TEST(NoticeFlags, WindowRefreshRequestsRaiseEveryRefreshAndNothingElse) {
    ClearNoticeFlags();
    RaiseWindowRefreshRequests();
    const std::set<const bool*> raised = {
        &PortNumberRefreshRequest,    &FunctionKeyTableRefreshRequest,
        &CommandFormatRefreshRequest, &PortDetailsRefreshRequest,
        &ScreenOptionRefreshRequest,  &MainOptionRefreshRequest,
        &TerminalRefreshRequest,      &MainRefreshRequest,
    };
    for (int i = 0; i < kNoticeFlagCount; ++i) {
        EXPECT_EQ(*kNoticeFlags[i].flag, raised.count(kNoticeFlags[i].flag) == 1)
            << kNoticeFlags[i].name;
    }
    ClearNoticeFlags();
}
