/*
 * Checks the two text conversions between the clipboard's Unicode and the terminal's single-byte
 * text.
 */
#include "terminal/ClipboardAccess.h"
#include "terminal/CommandLineEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Utf8ToLatin1, MapsCodePointsUpToFfAndMarksTheRest) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"ascii", "ID? 123", "ID? 123"},
        {"latin1_letters", "\xC3\xA9\xC3\xBF\xC2\xA0", "\xE9\xFF\xA0"},
        {"euro_sign", "\xE2\x82\xAC", "?"},
        {"four_byte_character",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"lone_continuation_byte",
         "a\x80"
         "b",
         "a?b"},
        {"truncated_sequence", "a\xC3", "a?"},
        {"overlong_encoding", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToLatin1(c.in), c.out) << c.name;
    }
}

TEST(Latin1ToUtf16, ByteNIsCodePointN) {
    EXPECT_EQ(Latin1ToUtf16("A\xE9\xFF\r"), u"A\u00e9\u00ff\r");
    EXPECT_EQ(Latin1ToUtf16(""), u"");
}

} // namespace
