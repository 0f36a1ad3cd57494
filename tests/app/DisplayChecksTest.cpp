#include "app/DisplayChecks.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    double dpi;
    int percent;
    bool accepted;
};

// 96 dpi is 100 %; 0.5 is added before truncating, so 124.5 % counts as 125.
const ScaleCase kScaleCases[] = {
    {96.0, 100, true},    {119.52, 125, true}, // 124.5 %: the lower edge of 125
    {119.51, 124, false},                      // just below it
    {120.0, 125, true},   {120.47, 125, true}, // 125.49 %
    {120.48, 126, false},                      // 125.5 %: past the upper edge
    {144.0, 150, true},   {168.0, 175, true},  {105.6, 110, false},
    {192.0, 200, false},  {0.0, 0, false}, // no window
};

class ScaleRuleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleRuleTest, RoundsAndAccepts) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(ScalePercentFromDpi(c.dpi), c.percent) << c.dpi;
    EXPECT_EQ(IsAcceptedScalePercent(ScalePercentFromDpi(c.dpi)), c.accepted) << c.dpi;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ScaleRuleTest, testing::ValuesIn(kScaleCases));

} // namespace
