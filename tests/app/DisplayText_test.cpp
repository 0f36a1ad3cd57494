/*
 * Checks the texts that show a file path, a port and a connection state to the user. Long paths
 * are cut to a short head and the file name, counted in characters rather than bytes, and the
 * status text applies the same cut to its path. The path and title rules run from tables, one test
 * per row; the rest are single tests.
 */
#include "app/DisplayText.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct ShortenCase {
    const char* name;
    std::string path;
    std::string shown;
};

// Test logs name the case, not its bytes.
void PrintTo(const ShortenCase& c, std::ostream* os) {
    *os << c.name;
}

// 40 characters exactly: "/home/user/configs/" (19) + 21 characters of name.
const std::string kPath40 = "/home/user/configs/" + std::string(17, 'a') + ".vxl";
// One character over the limit, which is enough to trigger the shortening; the status text test
// uses it too.
const std::string kPath41 = "/home/user/configs/" + std::string(18, 'a') + ".vxl";
const std::string kName34 = std::string(30, 'n') + ".vxl";
const std::string kName35 = std::string(31, 'n') + ".vxl";
const std::string kName40 = std::string(36, 'n') + ".vxl";

// A path over 40 characters becomes its first three characters, ".../" and the file name. A name
// of 35 or more also gets "..." and keeps at most its last 36 characters, so a name of 35 gains
// dots yet loses nothing, while one of 40 loses its first 4. Without a slash the head and the tail
// both come from the name.
const ShortenCase kShortenCases[] = {
    {"Empty", "", ""},
    {"FortyCharactersShownWhole", kPath40, kPath40},
    {"FortyOneBecomesHeadDotsName", kPath41, "/ho.../" + std::string(18, 'a') + ".vxl"},
    {"NameOf34KeptWhole", "/long/folder/" + kName34, "/lo.../" + kName34},
    {"NameOf35GetsDotsAndAllOfIt", "/long/folder/" + kName35, "/lo.../..." + kName35},
    {"NameOf40KeepsItsLast36", "/x/" + kName40, "/x/.../..." + kName40.substr(4)},
    {"NoSlashIsAllName", std::string(45, 'z'), "zzz.../..." + std::string(36, 'z')},
    // Counted in characters: 40 two-byte characters are 80 bytes but still short enough.
    {"MultiByteCountedAsCharacters",
     "/" +
         [] {
             std::string s;
             // With the slash in front, these 39 make 40 characters, the most that are shown
             // whole.
             for (int i = 0; i < 39; ++i) {
                 s += "\xC3\xA9";
             }
             return s;
         }(),
     "/" +
         [] {
             std::string s;
             for (int i = 0; i < 39; ++i) {
                 s += "\xC3\xA9";
             }
             return s;
         }()},
};

class ShortenPathForDisplayTest : public testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenPathForDisplayTest, ShowsPathAsTheRuleSays) {
    EXPECT_EQ(ShortenPathForDisplay(GetParam().path), GetParam().shown);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so the case names follow that.
INSTANTIATE_TEST_SUITE_P(Cases, ShortenPathForDisplayTest, testing::ValuesIn(kShortenCases),
                         [](const testing::TestParamInfo<ShortenCase>& info) {
                             return std::string(info.param.name);
                         });

// The last 36 characters take 72 bytes here. A cut counted in bytes would keep only 18 of them,
// and an odd count would split one.
TEST(ShortenPathForDisplayTest, CutsLongNameOnCharacterBoundaries) {
    std::string name;
    for (int i = 0; i < 40; ++i) {
        name += "\xC3\xA9"; // é, two bytes
    }
    const std::string shown = ShortenPathForDisplay("/dir/" + name);
    std::string last36;
    for (int i = 0; i < 36; ++i) {
        last36 += "\xC3\xA9";
    }
    EXPECT_EQ(shown, "/di.../..." + last36);
}

// Without a slash the whole text is the name; a trailing slash leaves an empty one.
TEST(FileNamePartTest, TakesTextAfterLastSlash) {
    EXPECT_EQ(FileNamePart("/a/b/c.vxl"), "c.vxl");
    EXPECT_EQ(FileNamePart("c.vxl"), "c.vxl");
    EXPECT_EQ(FileNamePart("/a/b/"), "");
}

struct TitleCase {
    const char* name;
    bool connected;
    std::string port;
    std::string suffix;
    std::string title;
};

// Test logs name the case, not its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

// The suffix follows the closing bracket directly and appears only while connected. A port of
// "NONE" gets no "-NC" mark, since there is no port to be disconnected from.
const TitleCase kTitleCases[] = {
    {"Connected", true, "COM3", "", "Vexal   (COM3)"},
    {"ConnectedWithSuffix", true, "COM3", "- Resetting Port ...",
     "Vexal   (COM3)- Resetting Port ..."},
    {"NotConnected", false, "COM3", "", "Vexal   (COM3-NC)"},
    {"NotConnectedHidesSuffix", false, "COM12", "- Resetting Port ...", "Vexal   (COM12-NC)"},
    {"NotConfigured", false, "NONE", "", "Vexal   (NONE)"},
};

class TitleTextTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleTextTest, ShowsPortState) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(BuildTitleText(c.connected, c.port, c.suffix), c.title);
}

INSTANTIATE_TEST_SUITE_P(PortStates, TitleTextTest, testing::ValuesIn(kTitleCases),
                         [](const testing::TestParamInfo<TitleCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StatusTextTest, NamesFileOrInternalState) {
    EXPECT_EQ(BuildStatusText(""), "[ Internal Configuration State ]");
    EXPECT_EQ(BuildStatusText("/tmp/a.vxl"), "( /tmp/a.vxl )");
    // The brackets are added after the shortening and do not count towards its limit.
    EXPECT_EQ(BuildStatusText(kPath41), "( /ho.../" + std::string(18, 'a') + ".vxl )");
}

} // namespace
