/*
 * Checks that a text's character count takes a well-formed UTF-8 sequence as one character and
 * each byte that fits no such sequence as one more. The table rows feed a single parameterised
 * test, and a row's name serves as both test name and printed value.
 */
#include "settings/TextCharacters.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string_view>

namespace {

struct CharacterCase {
    const char* name;
    std::string_view text;
    std::size_t characters;
};

void PrintTo(const CharacterCase& c, std::ostream* os) {
    *os << c.name;
}

// In E4 B8 'x' the lead byte calls for three bytes but 'x' is no continuation, so E4 and B8 count
// singly: 1 + 1 + 1 = 3.
const CharacterCase kCharacterCases[] = {
    {"Empty", "", 0},
    {"Ascii", "COM_BPS=9600", 12},
    {"TwoByteLetters", "\xC3\xA9t\xC3\xA9", 3}, // été
    {"ThreeByteLetter", "\xE4\xB8\x80", 1},     // U+4E00
    {"FourByteLetter", "\xF0\x9F\x98\x80", 1},  // U+1F600
    {"NulIsACharacter", std::string_view("a\0b", 3), 3},
    {"StrayContinuationBytes", "\x80\x80", 2},
    {"InvalidLeadBytes", "\xFF\xFE\xC0\xC1", 4},
    {"CutShortSequence", "\xE4\xB8", 2},
    {"CutShortThenAscii", "\xE4\xB8x", 3},
    {"OverlongSlash", "\xC0\xAF", 2},
    {"OverlongThreeByte", "\xE0\x80\xAF", 3},
    {"Surrogate", "\xED\xA0\x80", 3},
    {"BeyondLastCodePoint", "\xF4\x90\x80\x80", 4},
};

class CountTextCharactersTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CountTextCharactersTest, CountsDecodedCharactersAndEachInvalidByte) {
    EXPECT_EQ(CountTextCharacters(GetParam().text), GetParam().characters);
}

INSTANTIATE_TEST_SUITE_P(Texts, CountTextCharactersTest, ::testing::ValuesIn(kCharacterCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
