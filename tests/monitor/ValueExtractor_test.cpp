/*
 * Checks how a reply becomes plot values: without an expression each number counts and series are
 * named by position, with one the named groups do. SetExpression replaces the rule only when it
 * succeeds.
 */
#include "monitor/core/ValueExtractor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A sign belongs to its number in "T=-4.5", but the hyphens of "2026-12-18" only separate. A digit
// inside a word counts too, as in "CH1".
TEST(ValueExtractor, EveryNumberOfTheReplyInOrder) {
    const struct {
        const char* reply;
        std::vector<double> numbers;
    } cases[] = {
        {"T=23.41 V=3.297 I=0.128", {23.41, 3.297, 0.128}},
        {"T=-4.5 dV=+2", {-4.5, 2}},
        {"2026-12-18", {2026, 12, 18}},
        {"rate 1e-3, gain .5", {1e-3, 0.5}},
        {"VEXAL DEVSIM", {}},
        {"CH1 12", {1, 12}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumbersOf(c.reply), c.numbers) << c.reply;
    }
    // The names grow from one to three when a longer reply comes.
    ValueExtractor extractor;
    extractor.Extract("A=1");
    extractor.Extract("A=1 B=2 C=3");
    EXPECT_EQ(extractor.names(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(ValueExtractor, NamedGroupsAreTheSeries) {
    ValueExtractor extractor;
    std::string error;
    ASSERT_TRUE(extractor.SetExpression(R"(T=(?<temp>-?\d+(\.\d+)?) V=(?<volt>[\d.]+))", error))
        << error;
    // The unnamed group for the decimals makes no series.
    EXPECT_EQ(extractor.names(), (std::vector<std::string>{"temp", "volt"}));
    EXPECT_EQ(extractor.Extract("T=23.41 V=3.297 I=0.128"), (std::vector<double>{23.41, 3.297}));
    // A reply without a match still gives one value per name, so the series stay aligned. NaN
    // equals nothing, hence isnan.
    const std::vector<double> none = extractor.Extract("ERROR");
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]));
}

TEST(ValueExtractor, AFaultyExpressionIsRefusedAndTheOldOneStays) {
    ValueExtractor extractor;
    std::string error;
    ASSERT_TRUE(extractor.SetExpression(R"(T=(?<temp>\d+))", error));
    EXPECT_FALSE(extractor.SetExpression("T=(?<temp>\\d+", error));
    EXPECT_NE(error.find("offset"), std::string::npos) << error;
    EXPECT_FALSE(extractor.SetExpression(R"(T=(\d+))", error));
    EXPECT_NE(error.find("named group"), std::string::npos) << error;
    EXPECT_EQ(extractor.expression(), R"(T=(?<temp>\d+))");
    EXPECT_EQ(extractor.Extract("T=7"), std::vector<double>{7});
}

} // namespace
