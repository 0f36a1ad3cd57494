/*
 * Exercises ReplyPattern through its public calls: an expression is compiled, then searched in a
 * reply, and the answer is Match, NoMatch or LimitHit. The tests cover how expressions are read,
 * how bad ones are refused, what named groups yield, how costly searches end and what moves carry
 * over. Compile reports failure by its return value and an error text, and after a failure the
 * object answers NoMatch, as one that was never compiled does.
 */
#include "terminal/ReplyPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Result = ReplyPattern::Result;

// The check is an EXPECT because gtest's ASSERT macros return without a value and so cannot stand
// in a function that returns a pattern. After a failed compile the caller still goes on, with a
// pattern that matches nothing.
ReplyPattern Compiled(const std::string& expression) {
    ReplyPattern pattern;
    std::string error;
    EXPECT_TRUE(pattern.Compile(expression, error)) << expression << ": " << error;
    return pattern;
}

} // namespace

// What users write is read as ECMAScript reads it, where PCRE2's own reading would differ.
TEST(ReplyPattern, SearchesAsEcmaScriptReadsTheExpression) {
    struct Case {
        const char* what;
        std::string expression;
        std::string subject;
        bool found;
    };
    // A literal is split after a \x escape when the next character is itself a hex digit: "\xB0C"
    // would be read as one escape too large for a char.
    const std::vector<Case> cases = {
        {"found anywhere", "V\\d", "ID VEXAL V1", true},
        {"^ at the start only", "^VEXAL", "ID\nVEXAL", false},
        {"$ only at the very end, not before a final line feed", "1$", "V1\n", false},
        {"$ at the end", "1$", "V1", true},
        {". matches no line feed", "A.B", "A\nB", false},
        {". matches no carriage return", "A.B", "A\rB", false},
        {". matches a control byte", "A.B",
         std::string("A\x01"
                     "B",
                     3),
         true},
        {"\\xHH as JavaScript writes it", "\\x41", "A", true},
        {"\\uHHHH as JavaScript writes it", "\\u0041", "A", true},
        {"a back-reference to a group not taken matches empty", "(a)?\\1b", "b", true},
        {"[^] matches any byte, a line feed too", "A[^]B", "A\nB", true},
        {"[] matches nothing", "A[]", "A", false},
        {"a back-reference", "^(\\w+) \\1$", "OK OK", true},
        {"a back-reference that differs", "^(\\w+) \\1$", "OK NO", false},
        {"a high byte as given (Latin-1)",
         "\xB0"
         "C",
         "25\xB0"
         "C",
         true},
        {"UTF-8 bytes as given",
         "\xC2\xB0"
         "C",
         "25\xC2\xB0"
         "C",
         true},
        {"a byte that is no valid UTF-8 is still searched", "\xFF", "a\xFF", true},
        {"an empty expression matches an empty reply", "", "", true},
        {"a lookahead", "OK(?=!)", "OK!", true},
    };
    for (const Case& c : cases) {
        const ReplyPattern pattern = Compiled(c.expression);
        EXPECT_EQ(pattern.Search(c.subject), c.found ? Result::Match : Result::NoMatch) << c.what;
    }
}

TEST(ReplyPattern, MalformedExpressionsNameTheOffset) {
    // The last entry nests 1001 groups, one more than the 1000 that
    // EveryExpressionEndsWithinItsLimits compiles, so the two tests together fix the nesting limit
    // from both sides.
    const std::vector<std::string> malformed = {
        "(", "[a", "a{2,1}", "*a", "(?<n>a)(?<n>b)",
        // numbers too big to name a group or to count
        "\\g{22222222222222222222}", "a{1,22222222222222222222}", "(a)\\9",
        std::string(1001, '(') + "a" + std::string(1001, ')')};
    for (const std::string& expression : malformed) {
        ReplyPattern pattern;
        std::string error;
        EXPECT_FALSE(pattern.Compile(expression, error)) << expression;
        EXPECT_NE(error.find("at offset "), std::string::npos) << expression << ": " << error;
        // The error text must stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(pattern.Search(""), Result::NoMatch) << "a failed compile keeps no pattern";
    }
    // A compile that fails drops the pattern compiled before.
    ReplyPattern pattern = Compiled("a");
    std::string error;
    EXPECT_FALSE(pattern.Compile("(", error));
    EXPECT_EQ(pattern.Search("a"), Result::NoMatch);
}

TEST(ReplyPattern, NamedGroupsInThePatternsOrder) {
    const ReplyPattern pattern = Compiled("(?<volts>\\d+)V (x)?(?<amps>\\d+)A(?<note> !)?");
    // The unnamed (x)? takes a group number but no place in the list. The order is that of the
    // expression; sorted by name, amps would come first.
    EXPECT_EQ(pattern.GroupNames(), (std::vector<std::string>{"volts", "amps", "note"}));
    std::vector<std::pair<std::string, std::string>> groups;
    ASSERT_EQ(pattern.SearchGroups("read 12V 3A", groups), Result::Match);
    // A named group that took no part in the match keeps its entry, with an empty value.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"volts", "12"}, {"amps", "3"}, {"note", ""}};
    EXPECT_EQ(groups, expected);
    // groups still holds the three pairs of the match before, so finding it empty afterwards shows
    // that a failed search clears it.
    EXPECT_EQ(pattern.SearchGroups("read 12V", groups), Result::NoMatch);
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(Compiled("(a)(b)").GroupNames().empty());
}

// A reply check ends on every expression and every reply, with an answer or LimitHit: the
// longest rendered reply under a repeated group, a deep nest of groups, exponential
// backtracking; on the main thread and on another.
TEST(ReplyPattern, EveryExpressionEndsWithinItsLimits) {
    std::string longest;
    // 8191 pieces of 6 bytes make 49146 bytes, and the repeated group goes round once for each
    // piece.
    for (int i = 0; i < 8191; ++i) {
        longest += "<0xff>";
    }
    const ReplyPattern repeated = Compiled("^(<0x..>|a)*$");
    const ReplyPattern deep = Compiled(std::string(1000, '(') + "a" + std::string(1000, ')'));
    // Each a can be taken by either alternative, and the closing b makes $ fail, so 40 of them
    // leave about 2^40 ways to try before NoMatch could be proven.
    const ReplyPattern backtracking = Compiled("^(a|a?)+$");
    const std::string manyA = std::string(40, 'a') + "b";
    const auto check = [&] {
        EXPECT_EQ(repeated.Search(longest), Result::Match);
        EXPECT_EQ(deep.Search("xa"), Result::Match);
        EXPECT_EQ(backtracking.Search(manyA), Result::LimitHit);
    };
    check();
    std::thread worker(check);
    // The lambda holds the patterns and subjects by reference, so the thread must end before they
    // go out of scope.
    worker.join();
}

TEST(ReplyPattern, MovesKeepThePattern) {
    ReplyPattern first = Compiled("^OK");
    ReplyPattern second(std::move(first));
    EXPECT_EQ(second.Search("OK 1"), Result::Match);
    ReplyPattern third;
    third = std::move(second);
    EXPECT_EQ(third.Search("NO"), Result::NoMatch);
    EXPECT_EQ(ReplyPattern().Search("anything"), Result::NoMatch);
}
