// The UTF-8 decoder's policies side by side on the bytes where they differ.
#include "settings/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Piece {
    std::size_t length;
    // For a malformed piece the well-formed and lead-pattern columns expect the raw byte here; the
    // lead-bytes column expects 0 throughout, so there only length and validity tell pieces apart.
    char32_t code;
    bool wellFormed;
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Piece& p) {
    // std::hex stays set on a stream, so std::dec must undo it before later numbers, such as the
    // next piece's length, are printed.
    return os << "{" << p.length << ", U+" << std::hex << static_cast<unsigned>(p.code) << std::dec
              << ", " << (p.wellFormed ? "well-formed" : "malformed") << "}";
}

// Collects the callback's characters in call order, so that a whole split can be compared as one
// vector; the first callback argument is ignored.
std::vector<Piece> Pieces(std::string_view text, Utf8Policy policy) {
    std::vector<Piece> pieces;
    ForEachUtf8Character(text, policy, [&](std::size_t, const Utf8Character& c) {
        pieces.push_back({c.length, c.code, c.wellFormed});
    });
    return pieces;
}

struct PolicyCase {
    const char* name;
    std::string_view text;
    std::vector<Piece> wellFormed;
    std::vector<Piece> leadPattern;
    std::vector<Piece> leadBytes;
};

void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.name;
}

// The lead-pattern values come from joining payload bits with no check for overlong forms or
// surrogates: C0 AF gives (0 << 6) | 0x2F = '/', and ED A0 80 gives 0xD000 | 0x800 = 0xD800. In
// the lead-bytes column a piece runs up to the next byte that is not a continuation, so E4 B8 'x'
// splits into 2 + 1 and a leading 80 80 forms one malformed piece.
const PolicyCase kCases[] = {
    {"AsciiAndTwoBytes",
     "a\xC3\xA9",
     {{1, 'a', true}, {2, 0xE9, true}},
     {{1, 'a', true}, {2, 0xE9, true}},
     {{1, 0, true}, {2, 0, true}}},
    {"FourBytes", "\xF0\x9F\x98\x80", {{4, 0x1F600, true}}, {{4, 0x1F600, true}}, {{4, 0, true}}},
    {"OverlongDecodesOnlyByLeadPattern",
     "\xC0\xAF",
     {{1, 0xC0, false}, {1, 0xAF, false}},
     {{2, '/', true}},
     {{2, 0, true}}},
    {"SurrogateDecodesOnlyByLeadPattern",
     "\xED\xA0\x80",
     {{1, 0xED, false}, {1, 0xA0, false}, {1, 0x80, false}},
     {{3, 0xD800, true}},
     {{3, 0, true}}},
    {"CutShort",
     "\xE4\xB8x",
     {{1, 0xE4, false}, {1, 0xB8, false}, {1, 'x', true}},
     {{1, 0xE4, false}, {1, 0xB8, false}, {1, 'x', true}},
     {{2, 0, true}, {1, 0, true}}},
    {"StrayContinuationAtTheStart",
     "\x80\x80"
     "a",
     {{1, 0x80, false}, {1, 0x80, false}, {1, 'a', true}},
     {{1, 0x80, false}, {1, 0x80, false}, {1, 'a', true}},
     {{2, 0, false}, {1, 0, true}}},
    {"LeadBeyondF4",
     "\xF8\x80\x80\x80",
     {{1, 0xF8, false}, {1, 0x80, false}, {1, 0x80, false}, {1, 0x80, false}},
     {{4, 0, true}},
     {{4, 0, true}}},
};

class Utf8PolicyTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(Utf8PolicyTest, SplitsAndDecodesByItsRule) {
    const PolicyCase& c = GetParam();
    EXPECT_EQ(Pieces(c.text, Utf8Policy::WellFormed), c.wellFormed);
    EXPECT_EQ(Pieces(c.text, Utf8Policy::LeadPattern), c.leadPattern);
    EXPECT_EQ(Pieces(c.text, Utf8Policy::LeadBytes), c.leadBytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8PolicyTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PolicyCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
