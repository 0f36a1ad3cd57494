/*
 * Checks how a window's dpi becomes a whole scaling percentage and whether that percentage is
 * accepted. Each table row runs as its own test, with values placed close to both sides of the
 * rounding edges.
 */
#include "app/DisplayChecks.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct ScaleCase {
    const char* name;
    double dpi;
    int percent;
    bool accepted;
};

// Test logs name the case, not its bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

// 96 dpi is 100 %; 0.5 is added before truncating, so 124.5 % counts as 125.
const ScaleCase kScaleCases[] = {
    {"Dpi96Is100", 96.0, 100, true},
    {"JustAbove124Point5Is125", 119.53, 125, true},
    {"JustBelow124Point5Is124", 119.50, 124, false},
    {"Dpi120Is125", 120.0, 125, true},
    {"JustBelow125Point5Is125", 120.47, 125, true},
    {"At125Point5Is126", 120.48, 126, false},
    {"Dpi144Is150", 144.0, 150, true},
    {"Dpi168Is175", 168.0, 175, true},
    {"Percent110Refused", 105.6, 110, false},
    {"Percent200Refused", 192.0, 200, false},
    {"NoWindowIsZero", 0.0, 0, false},
};

class ScaleRuleTest : public testing::TestWithParam<ScaleCase> {};

// 119.50 dpi is 124.48 %, which becomes 124.98 and truncates to 124; 119.53 dpi is 124.51 %, which
// reaches 125.01 and gives 125. Acceptance is tested on the computed percentage, so both functions
// are exercised together.
TEST_P(ScaleRuleTest, RoundsAndAccepts) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(ScalePercentFromDpi(c.dpi), c.percent) << c.dpi;
    EXPECT_EQ(IsAcceptedScalePercent(ScalePercentFromDpi(c.dpi)), c.accepted) << c.dpi;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ScaleRuleTest, testing::ValuesIn(kScaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
