/*
 * Checks the functions that read, change, compare and rewrite a settings text file by running them
 * on real files and comparing what they return and what is left on disk. A file test builds its
 * input from kDefaultFileBytes or a short literal, stores it raw, calls the function and reads the
 * raw bytes back, so the byte order mark, line ends and line order count too. CheckSettingsFile
 * has to run before UpgradeSettingsFile, because the diff filled by the first is the input of the
 * second. The table-driven suites run one body over rows of input and expected result.
 */
#include "settings/SettingsStore.h"

#include "OrdinaryUser.h"
#include "SettingsTestFiles.h"
#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <optional>
#include <span>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public SettingsFileTest {};

// The default file's bytes with one value changed.
std::string DefaultWith(std::string_view from, std::string_view to) {
    // Replaced changes every occurrence and leaves the text alone when there is none, so `from`
    // has to be specific: "function-1" also matches the start of "function-10", while
    // "MEM0=function-1" matches once.
    return Replaced(kDefaultFileBytes, from, to);
}

TEST_F(SettingsStoreTest, DefaultFileIsExactlyTheKnownBytes) {
    // The two sizes differ by the byte order mark and one CR per line: 482 - 3 - 32 = 447, the 32
    // lines being the version line, the two markers and 29 keys. A change to the default file has
    // to change these numbers as well.
    ASSERT_EQ(kDefaultFileBytes.size(), 482u);
    const std::string path = MakeFile("Vexal.ini", "something else entirely");
    ASSERT_TRUE(WriteDefaultSettingsFile(path));
    EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);
    EXPECT_EQ(GetFileSizeBytes(path), 482);
    std::string text;
    ASSERT_TRUE(ReadTextFile(path, text));
    EXPECT_EQ(text.size(), 447u);
}

TEST_F(SettingsStoreTest, WriteDefaultLeavesADirectoryAlone) {
    fs::create_directory(folder / "Vexal.ini");
    EXPECT_FALSE(WriteDefaultSettingsFile(PathOf("Vexal.ini")));
    EXPECT_TRUE(fs::is_directory(folder / "Vexal.ini"));
}

TEST_F(SettingsStoreTest, UpdateChangesOnlyThatValueInPlace) {
    const std::string path = MakeFile("Vexal.ini", kDefaultFileBytes);
    // The new value has the same length as the old one here, and the MEM3 update below shortens
    // the file; both have to leave the surrounding lines where they are.
    ASSERT_TRUE(UpdateSettingKey(path, "MAIN_POS=", "TR"));
    EXPECT_EQ(ReadBytes(path), DefaultWith("MAIN_POS=TL", "MAIN_POS=TR"));
    ASSERT_TRUE(UpdateSettingKey(path, "MEM3=", ""));
    EXPECT_EQ(ReadBytes(path), Replaced(DefaultWith("MAIN_POS=TL", "MAIN_POS=TR"),
                                        "MEM3=function-4\r\n", "MEM3=\r\n"));
}

TEST_F(SettingsStoreTest, UpdateKeepsAnUnsortedBlockAndAForeignVersionLine) {
    // The input mixes LF and CRLF, has no byte order mark and no final line feed. The update
    // brings in the mark and makes each line end CRLF, but keeps the order Z, COM_BPS, A, the
    // foreign version line, the stray note and the last line without its line end.
    const std::string bytes = ".VER=Other 0.9\nnote\n.BEGIN\nZ=1\nCOM_BPS=9600\r\nA=2\n.END\nB=3";
    const std::string path = MakeFile("old.vxl", bytes);
    ASSERT_TRUE(UpdateSettingKey(path, "COM_BPS=", "115200"));
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF.VER=Other 0.9\r\nnote\r\n.BEGIN\r\nZ=1\r\n"
                               "COM_BPS=115200\r\nA=2\r\n.END\r\nB=3");
    ASSERT_TRUE(UpdateSettingKey(path, "A=", "x"));
    std::string value;
    ASSERT_TRUE(ReadSettingValue(path, "A=", value));
    EXPECT_EQ(value, "x");
}

// A file that is there but cannot be read is no missing file: the key is not stored and the
// cause comes back (as an ordinary user: root would read a file of mode 0200).
TEST_F(SettingsStoreTest, UpdateOfAFileThatCannotBeReadFailsWithItsCause) {
    const std::string path = MakeFile("Vexal.ini", kDefaultFileBytes);
    // Mode 0200 leaves write permission only, so opening for reading fails with EACCES although
    // the file exists.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    ASSERT_TRUE(HandToOrdinaryUser(folder.string()));
    EXPECT_TRUE(RunAsOrdinaryUser([&] {
        const WriteResult one = UpdateSettingKey(path, "COM_BPS=", "4800");
        SettingKeyUpdate update{"COM_BPS=", "4800"};
        const WriteResult several = UpdateSettingKeys(path, std::span(&update, 1));
        // Both the single and the multi-key form have to fail with the same cause, and the entry's
        // written flag must stay false so that a caller does not take the key as stored.
        return !one && one.error == EACCES && !several && several.error == EACCES &&
               !update.written;
    }));
    // The read permission comes back first, otherwise ReadBytes could not show that the content is
    // untouched.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);

    fs::create_directory(folder / "Folder.ini");
    const WriteResult folderInPlace = UpdateSettingKey(PathOf("Folder.ini"), "COM_BPS=", "4800");
    EXPECT_FALSE(folderInPlace);
    EXPECT_EQ(folderInPlace.error, EISDIR);
}

TEST_F(SettingsStoreTest, UpdateOfAKeyAfterEndOrOfNoFileWritesNothing) {
    // Moves LINE_NUM from the block to behind .END. The update must not find it there, which shows
    // that the search stops at the end marker.
    const std::string bytes =
        Replaced(kDefaultFileBytes, "LINE_NUM=OFF\r\n", "") + "LINE_NUM=ON\r\n";
    const std::string path = MakeFile("Vexal.ini", bytes);
    EXPECT_FALSE(UpdateSettingKey(path, "LINE_NUM=", "OFF"));
    EXPECT_EQ(ReadBytes(path), bytes);
    // With no file there is nothing to update: the call counts as a success, yet it must not
    // create the file. A key that is not found in an existing file is a failure instead.
    EXPECT_TRUE(UpdateSettingKey(PathOf("missing.ini"), "LINE_NUM=", "OFF"));
    EXPECT_FALSE(fs::exists(folder / "missing.ini"));
}

// A multi-line value would break the file into stray lines (here a ".END" hiding the keys after
// MEM0): it is refused and the file keeps its bytes; a lone CR stays part of the value.
TEST_F(SettingsStoreTest, UpdateRefusesAValueWithALineFeed) {
    const std::string path = MakeFile("Vexal.ini", kDefaultFileBytes);
    EXPECT_FALSE(UpdateSettingKey(path, "MEM0=", "ab\n.END"));
    // Error 0 is how a caller tells a refused value from a failed write, which carries an errno
    // value such as EFBIG.
    EXPECT_EQ(UpdateSettingKey(path, "MEM0=", "ab\n.END").error, 0) << "refused, no system error";
    EXPECT_FALSE(UpdateSettingKey(path, "MEM0=", "ab\r\nCOM_PORT=COM9"));
    EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);
    EXPECT_TRUE(UpdateSettingKey(path, "MEM0=", "ab\rcd"));
    std::string value;
    ASSERT_TRUE(ReadSettingValue(path, "MEM0=", value));
    EXPECT_EQ(value, "ab\rcd");
    SettingsRecord record;
    EXPECT_EQ(LoadSettingsRecord(path, record), 0);
}

TEST_F(SettingsStoreTest, ReadSettingValueFindsTheRestOfTheLine) {
    const std::string path = MakeFile("Vexal.ini", DefaultWith("COM_PORT=NONE", "COM_PORT="));
    // The stale text shows that the output is overwritten even when the value found is empty. An
    // empty value and a key that is not there both give "", so only the return value tells them
    // apart.
    std::string value = "stale";
    EXPECT_TRUE(ReadSettingValue(path, "COM_PORT=", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(ReadSettingValue(path, "MEM9=", value));
    EXPECT_EQ(value, "function-10");
    EXPECT_TRUE(ReadSettingValue(path, ".VER=", value)) << "lines before .BEGIN are scanned too";
    EXPECT_EQ(value, "Vexal  (Ver. 1.00)");
    EXPECT_FALSE(ReadSettingValue(path, "MEM10=", value));
    EXPECT_EQ(value, "");
    // After the mark the text is the single character X, which is also the key asked for, and the
    // result is still "not found".
    EXPECT_FALSE(ReadSettingValue(MakeFile("one.ini", "\xEF\xBB\xBFX"), "X", value));
    EXPECT_FALSE(ReadSettingValue(PathOf("missing.ini"), "COM_PORT=", value));
}

// The single-key limit counts characters, not bytes: a text of 16383 two-byte letters is read.
TEST_F(SettingsStoreTest, SingleKeyLimitIsSixteenThousandThreeHundredEightyThreeCharacters) {
    // The head takes 5 characters, so the loop adds 16383 - 5 = 16378 letters. That makes 16383
    // characters but 5 + 2 * 16378 = 32761 bytes, which a limit counted in bytes would reject.
    const std::string head = "MEM0=";
    const std::string letter = "\xC3\xA9";
    std::string text = head;
    for (std::size_t i = head.size(); i < 16383; ++i) {
        text += letter;
    }
    const std::string path = MakeFile("big.vxl", text);
    std::string value;
    EXPECT_TRUE(ReadSettingValue(path, "MEM0=", value));
    EXPECT_EQ(value.size(), (16383 - head.size()) * 2);
    EXPECT_FALSE(UpdateSettingKey(path, "MEM0=", value + "x")) << "would grow past the limit";
    // Dropping two bytes removes exactly one letter, so the new text has 16382 characters and
    // fits.
    EXPECT_TRUE(UpdateSettingKey(path, "MEM0=", value.substr(2)));
    // One more letter makes 16384 characters. Reading and updating both fail now, even though the
    // new value would be short, because the old text has to be read first.
    MakeFile("big.vxl", text + letter);
    EXPECT_FALSE(ReadSettingValue(path, "MEM0=", value));
    EXPECT_FALSE(UpdateSettingKey(path, "MEM0=", "short"));
    EXPECT_EQ(ReadBytes(path), text + letter);
}

TEST_F(SettingsStoreTest, CheckOfTheDefaultFileIsZero) {
    SettingsFileDiff diff;
    // A leftover entry from an earlier use of the same diff must be cleared by the check.
    diff.extraKeys = {"stale="};
    EXPECT_EQ(CheckSettingsFile(MakeFile("Vexal.ini", kDefaultFileBytes), diff), 0);
    EXPECT_EQ(diff.fileKeyCount, 29);
    EXPECT_EQ(diff.missingCount, 0);
    EXPECT_EQ(diff.extraCount, 0);
    EXPECT_TRUE(diff.extraKeys.empty());
}

TEST_F(SettingsStoreTest, CheckListsMissingAndExtraKeys) {
    const std::string bytes = Replaced(DefaultWith("MARK_COLOR=WHITE\r\n", ""), "MEM2=function-3",
                                       "FOO=1\r\nMEM2=function-3\r\nBAR\r\n\r\nFOO=2");
    SettingsFileDiff diff;
    ASSERT_EQ(CheckSettingsFile(MakeFile("a.vxl", bytes), diff), 1);
    // 29 default keys minus MARK_COLOR plus FOO, BAR and the second FOO give 31. The empty line is
    // not counted, a repeated unknown key is listed each time, and BAR is listed without "="
    // because its line has none.
    EXPECT_EQ(diff.fileKeyCount, 31);
    EXPECT_EQ(diff.missingCount, 1);
    EXPECT_EQ(diff.missingKeys, std::vector<std::string>{"MARK_COLOR="});
    EXPECT_EQ(diff.missingLines, std::vector<std::string>{"MARK_COLOR=WHITE"});
    EXPECT_EQ(diff.extraCount, 3);
    EXPECT_EQ(diff.extraKeys, (std::vector<std::string>{"FOO=", "BAR", "FOO="}));
}

TEST_F(SettingsStoreTest, CheckResultsForBrokenAndMissingFiles) {
    SettingsFileDiff diff;
    // The results fall into three groups: -1 when there is no readable file, 2 when the file is
    // there but a marker is lacking or it is too large, and 0 or 1 when the keys could be
    // compared.
    EXPECT_EQ(CheckSettingsFile(PathOf("missing.vxl"), diff), -1);
    EXPECT_EQ(CheckSettingsFile(folder.string(), diff), -1);
    EXPECT_EQ(
        CheckSettingsFile(MakeFile("a.vxl", Replaced(kDefaultFileBytes, ".BEGIN", ".BEG")), diff),
        2);
    EXPECT_EQ(
        CheckSettingsFile(MakeFile("b.vxl", Replaced(kDefaultFileBytes, ".END", "END")), diff), 2);
    // Within the limit, one byte past it.
    const std::string padded =
        DefaultWith("MEM0=function-1", "MEM0=" + std::string(16384 - 482 + 10, 'x'));
    // The padding replaces the 10 characters of "function-1" with 16384 - 482 + 10 = 15912, giving
    // 16384 bytes on disk. This limit counts raw bytes: read as text, with mark and CRs gone, even
    // the longer file has only 16350 characters.
    ASSERT_EQ(padded.size(), 16384u);
    EXPECT_EQ(CheckSettingsFile(MakeFile("c.vxl", padded), diff), 0);
    EXPECT_EQ(CheckSettingsFile(MakeFile("d.vxl", padded + "\n"), diff), 2);
}

TEST_F(SettingsStoreTest, ReadSettingKeysTakesTheBlockBetweenTheFirstMarkers) {
    std::vector<std::string> keys = {"stale"};
    int count = -5;
    const std::string path =
        MakeFile("a.vxl", "X=0\n.BEGIN here\nB=1=2\n\nA\n=v\n.END\n.BEGIN\nC=3\n.END\n");
    // A marker line may carry more text after .BEGIN. A key runs up to and including the first
    // "=", so "B=1=2" gives "B=", "=v" gives "=" and "A" stays whole. X lies above the block and C
    // in a second one, so neither is returned.
    EXPECT_EQ(ReadSettingKeys(path, keys, count), 0);
    EXPECT_EQ(keys, (std::vector<std::string>{"B=", "A", "="}));
    EXPECT_EQ(count, 3);

    MakeFile("a.vxl", ".END\n.BEGIN\nA=1\n.END\n");
    EXPECT_EQ(ReadSettingKeys(path, keys, count), 0);
    EXPECT_EQ(count, 0) << ".END above .BEGIN leaves an empty block";
    // Without .END the result is 2 and the count is reset to 0.
    EXPECT_EQ(ReadSettingKeys(MakeFile("b.vxl", ".BEGIN\nA=1\n"), keys, count), 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadSettingKeys(PathOf("missing"), keys, count), -1);
}

TEST_F(SettingsStoreTest, UpgradeMakesTheKeySetTheDefaultOne) {
    // An older file in disorder: a stray line above .BEGIN, MEM0, OLD_KEY, COM_BPS and "A" ahead
    // of the sorted keys, and a line behind .END. The inner replacements take out the default MEM0
    // and COM_BPS lines so that each of these keys stands once, with the user's value.
    const std::string bytes =
        "\xEF\xBB\xBF.VER=Vexal  (Ver. 0.90)\r\nstray line\r\n.BEGIN\r\n"
        "MEM0=ping\r\nOLD_KEY=1\r\nCOM_BPS=19200\r\nA\r\n" +
        Replaced(Replaced(kDefaultFileBytes.substr(kDefaultFileBytes.find("AUTO_CLR")),
                          "MEM0=function-1\r\n", ""),
                 "COM_BPS=9600\r\n", "") +
        "after=end\r\n";
    // Taking out two default lines gives the upgrade something to add as well as something to
    // remove.
    const std::string path = MakeFile(
        "old.vxl", Replaced(Replaced(bytes, "MARK_COLOR=WHITE\r\n", ""), "CHK_CMD=id\r\n", ""));
    SettingsFileDiff diff;
    ASSERT_EQ(CheckSettingsFile(path, diff), 1);
    EXPECT_EQ(diff.extraKeys, (std::vector<std::string>{"OLD_KEY=", "A"}));
    EXPECT_EQ(diff.missingKeys, (std::vector<std::string>{"CHK_CMD=", "MARK_COLOR="}));
    UpgradeSettingsFile(path, diff);
    // Sorted, extras gone (AUTO_CLR survives the stray "A"), missing keys with their defaults,
    // outside lines dropped, version line new; the user's values stay.
    EXPECT_EQ(ReadBytes(path), Replaced(DefaultWith("MEM0=function-1", "MEM0=ping"), "COM_BPS=9600",
                                        "COM_BPS=19200"));
    EXPECT_EQ(CheckSettingsFile(path, diff), 0);
}

TEST_F(SettingsStoreTest, AddAndRemoveRewriteTheWholeFileSorted) {
    const std::string path = MakeFile("a.vxl", "head\n.BEGIN\nC=3\nA=1\n.END\ntail\n");
    EXPECT_TRUE(AddSettingLine(path, "B=2"));
    // Unlike UpdateSettingKey, adding rebuilds the file: the lines head and tail outside the block
    // are dropped, the version line is written and the keys come out sorted.
    EXPECT_EQ(ReadBytes(path),
              "\xEF\xBB\xBF.VER=Vexal  (Ver. 1.00)\r\n.BEGIN\r\nA=1\r\nB=2\r\nC=3\r\n"
              ".END\r\n");
    // The comparison is by key, so a different value does not make the line new.
    EXPECT_FALSE(AddSettingLine(path, "B=other")) << "the key is already there";
    EXPECT_TRUE(RemoveSettingLine(path, "A="));
    EXPECT_FALSE(RemoveSettingLine(path, "A=")) << "no longer there";
    EXPECT_FALSE(RemoveSettingLine(path, ""));
    EXPECT_FALSE(AddSettingLine(path, ""));
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF.VER=Vexal  (Ver. 1.00)\r\n.BEGIN\r\nB=2\r\nC=3\r\n"
                               ".END\r\n");
    EXPECT_FALSE(AddSettingLine(PathOf("missing"), "B=2"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(SettingsStoreTest, AddRefusesAKeyThatStandsAnywhereInTheText) {
    // CHK_CMD is no longer a key of its own, and its name with "=" appears only inside the value
    // of MEM0. That alone makes AddSettingLine refuse, so a caller cannot read a false result as
    // proof that the key exists.
    const std::string bytes =
        Replaced(DefaultWith("CHK_CMD=id\r\n", ""), "MEM0=function-1", "MEM0=CHK_CMD=x");
    const std::string path = MakeFile("a.vxl", bytes);
    EXPECT_FALSE(AddSettingLine(path, "CHK_CMD=id"));
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(SettingsStoreTest, AddAndRemoveLeaveAFileWithoutMarkersAlone) {
    // The .END marker is there but .BEGIN is not; one marker is not enough for a rewrite.
    const std::string path = MakeFile("a.vxl", "A=1\nB=2\n.END\n");
    EXPECT_FALSE(AddSettingLine(path, "C=3"));
    EXPECT_FALSE(RemoveSettingLine(path, "A="));
    EXPECT_EQ(ReadBytes(path), "A=1\nB=2\n.END\n");
}

TEST_F(SettingsStoreTest, WriteTextFileAddsTheMarkAndCrLf) {
    const std::string path = PathOf("a.vxl");
    // Each LF gets a CR, a lone CR and the invalid byte pass through, and no line end is added
    // after the last line. The folder of the second path does not exist and is not created.
    EXPECT_TRUE(WriteTextFile(path, "A=1\nlone\rcr\n\xFFraw"));
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF"
                               "A=1\r\nlone\rcr\r\n\xFFraw");
    std::string text;
    ASSERT_TRUE(ReadTextFile(path, text));
    EXPECT_EQ(text, "A=1\nlone\rcr\n\xFFraw");
    EXPECT_FALSE(WriteTextFile(PathOf("missing/a.vxl"), "A=1\n"));
}

struct ReaderCase {
    const char* name;
    std::string_view bytes;
    std::string_view text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as ReaderCase. It keeps raw control bytes out of the test output.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Literals are split after the mark because a hex escape takes in all hex digits that follow:
// "\xBFA" would be one escape. The row with a NUL gives its length, since a view made from a plain
// literal would end there. In "A\r\r\nB" only the CR next to the LF goes, and the result is not
// folded again.
const ReaderCase kReaderCases[] = {
    {"LeadingMarkSkipped",
     "\xEF\xBB\xBF"
     "A=1",
     "A=1"},
    {"OnlyTheFirstMarkSkipped",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "A",
     "\xEF\xBB\xBF"
     "A"},
    {"MarkInsideKept", "A\xEF\xBB\xBF", "A\xEF\xBB\xBF"},
    {"CrLfFolded", "A\r\nB\r\n", "A\nB\n"},
    {"LoneCrKept", "A\rB\r", "A\rB\r"},
    {"CrBeforeCrLf", "A\r\r\nB", "A\r\nB"},
    {"LfAlone", "A\nB", "A\nB"},
    {"NulAndInvalidBytesKept", std::string_view("\0\xFF\xC3", 3),
     std::string_view("\0\xFF\xC3", 3)},
};

class ReadTextFileTest : public SettingsFileTest,
                         public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReadTextFileTest, SkipsTheMarkAndFoldsCrLf) {
    std::string text = "stale";
    ASSERT_TRUE(ReadTextFile(MakeFile("a.vxl", GetParam().bytes), text));
    EXPECT_EQ(text, GetParam().text);
}

// The row name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Bytes, ReadTextFileTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, ReadTextFileFailsOnWhatIsNotAFile) {
    std::string text = "stale";
    EXPECT_FALSE(ReadTextFile(PathOf("missing"), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(ReadTextFile(folder.string(), text));
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a plain
    // open would hang the test run.
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadTextFile(PathOf("fifo"), text)) << "a pipe must not block the reader";
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(PathOf("fifo"), diff), -1);
}

TEST_F(SettingsStoreTest, CheckKeepsAtMostTheListCapacityAndUpgradeStillConverges) {
    std::string extra;
    // The 1100 lines take 7690 bytes, so the file has 8172 bytes and stays under the 16384 limit
    // of the check; beyond it the result would be 2 instead of 1.
    for (int i = 0; i < 1100; ++i) {
        extra += "X" + std::to_string(i) + "=\r\n";
    }
    const std::string path = MakeFile("a.vxl", DefaultWith(".END\r\n", extra + ".END\r\n"));
    SettingsFileDiff diff;
    ASSERT_EQ(CheckSettingsFile(path, diff), 1);
    EXPECT_EQ(diff.fileKeyCount, 1129);
    // The count stops at the list's capacity too, while fileKeyCount goes on to 29 + 1100. The
    // upgrade therefore has to remove more keys than the diff names.
    EXPECT_EQ(diff.extraCount, kDiffListCapacity);
    EXPECT_EQ(diff.extraKeys.size(), static_cast<std::size_t>(kDiffListCapacity));
    EXPECT_TRUE(UpgradeSettingsFile(path, diff));
    EXPECT_EQ(CheckSettingsFile(path, diff), 0) << "one upgrade removes every stray key";
    EXPECT_EQ(ReadBytes(path), kDefaultFileBytes);
}

struct UnrepairableCase {
    const char* name;
    std::string bytes;
    std::string expected; // the whole file after the upgrade
};

// Files the removals and additions alone cannot make current: the upgrade writes a current file
// from the values that can still be read, so the next check is 0 and the warning comes once.
const UnrepairableCase kUnrepairableCases[] = {
    {"EndAboveBegin",
     Replaced(Replaced(Replaced(kDefaultFileBytes, ".BEGIN\r\n", ".END\r\n.BEGIN\r\n"),
                       "COM_BPS=9600", "COM_BPS=19200"),
              "MARK_COLOR=WHITE\r\n", ""),
     Replaced(kDefaultFileBytes, "COM_BPS=9600", "COM_BPS=19200")},
    {"MissingKeyOnlyInsideAValue",
     Replaced(Replaced(kDefaultFileBytes, "MARK_COLOR=WHITE\r\n", "EXTRA=1\r\n"), "MEM0=function-1",
              "MEM0=MARK_COLOR=RED"),
     Replaced(kDefaultFileBytes, "MEM0=function-1", "MEM0=MARK_COLOR=RED")},
};

class UnrepairableUpgradeTest : public SettingsStoreTest,
                                public ::testing::WithParamInterface<UnrepairableCase> {};

// In the first row .END above .BEGIN leaves an empty block, yet COM_BPS=19200 must survive and
// MARK_COLOR return with its default. In the second, MARK_COLOR= stands only inside the value of
// MEM0, where AddSettingLine refuses it, so the line has to come back by the full rewrite while
// MEM0 keeps its odd value.
TEST_P(UnrepairableUpgradeTest, EndsWithACurrentFileThatKeepsTheReadableValues) {
    const std::string path = MakeFile("Vexal.ini", GetParam().bytes);
    SettingsFileDiff diff;
    ASSERT_EQ(CheckSettingsFile(path, diff), 1);
    EXPECT_TRUE(UpgradeSettingsFile(path, diff));
    EXPECT_EQ(CheckSettingsFile(path, diff), 0);
    EXPECT_EQ(ReadBytes(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, UnrepairableUpgradeTest, ::testing::ValuesIn(kUnrepairableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, CompareReadsThroughTheTextReader) {
    // A path that cannot be read compares as empty text, so two of them are equal, and one also
    // equals a file holding only the mark.
    EXPECT_TRUE(CompareTextFiles(PathOf("none1"), PathOf("none2")));
    const std::string withMark = MakeFile("a.vxl", kDefaultFileBytes);
    const std::string plain =
        MakeFile("b.vxl", Replaced(kDefaultFileBytes.substr(3), "\r\n", "\n"));
    EXPECT_TRUE(CompareTextFiles(withMark, plain));
    EXPECT_FALSE(CompareTextFiles(withMark, MakeFile("c.vxl", DefaultWith("TL", "TR"))));
    EXPECT_FALSE(CompareTextFiles(withMark, PathOf("none1")));
    EXPECT_TRUE(CompareTextFiles(PathOf("none1"), MakeFile("empty", "\xEF\xBB\xBF")));
    // Two different invalid bytes must stay different; a comparison after decoding could turn both
    // into the same replacement character.
    EXPECT_FALSE(CompareTextFiles(MakeFile("d", "\xFF"), MakeFile("e", "\xFE")));
}

TEST_F(SettingsStoreTest, GetFileSizeBytesIsZeroForWhatCannotBeOpened) {
    EXPECT_EQ(GetFileSizeBytes(MakeFile("a", "12345")), 5);
    EXPECT_EQ(GetFileSizeBytes(PathOf("missing")), 0);
    EXPECT_EQ(GetFileSizeBytes(folder.string()), 0);
}

struct SplitCase {
    const char* name;
    std::string_view text;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

const SplitCase kSplitCases[] = {
    {"EmptyTextIsOneEmptyLine", "", {""}},
    {"FinalLineFeedStartsNoLine", "a\nb\n", {"a", "b"}},
    {"LastLineWithoutLineFeed", "a\nb", {"a", "b"}},
    {"EmptyLineBetweenLineFeeds", "a\n\nb", {"a", "", "b"}},
    {"LoneLineFeed", "\n", {""}},
    {"TwoLineFeeds", "\n\n", {"", ""}},
    {"CrIsNoLineEnd", "a\rb\n", {"a\rb"}},
};

class SplitTextLinesTest : public ::testing::TestWithParam<SplitCase> {};

// Joining ends each line with LF, so it does not give back the exact input: "a\nb" returns as
// "a\nb\n", and the empty text, being one empty line, as "\n".
TEST_P(SplitTextLinesTest, SplitsAtLineFeedsAndJoinsBack) {
    std::vector<std::string> lines = {"stale"};
    const int count = SplitTextLines(GetParam().text, lines);
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(count, static_cast<int>(GetParam().lines.size()));
    std::string joined;
    for (const std::string& line : GetParam().lines) {
        joined += line + "\n";
    }
    EXPECT_EQ(JoinTextLines(lines, count), joined);
}

INSTANTIATE_TEST_SUITE_P(Texts, SplitTextLinesTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JoinTextLines, JoinsOnlyTheFirstCountLines) {
    const std::vector<std::string> lines = {"a", "b", "c"};
    EXPECT_EQ(JoinTextLines(lines, 2), "a\nb\n");
    EXPECT_EQ(JoinTextLines(lines, 0), "");
    // A count above the number of lines is cut to that number instead of reading past the end.
    EXPECT_EQ(JoinTextLines(lines, 7), "a\nb\nc\n");
}

// Every rewrite that cannot be done reports failure and leaves the old file as it was.
TEST_F(SettingsStoreTest, FailedRewritesReportFailureAndKeepTheOldFile) {
    // Leaving MARK_COLOR out makes the check return 1 and gives AddSettingLine a key it would
    // accept, so that the calls below fail because of the write and not because there is nothing
    // to do.
    const std::string bytes = DefaultWith("MARK_COLOR=WHITE\r\n", "");
    const std::string path = MakeFile("Vexal.ini", bytes);
    SettingsFileDiff diff;
    ASSERT_EQ(CheckSettingsFile(path, diff), 1);
    {
        // The limit of 64 bytes is far below the size of each file written in this block, so the
        // writes break off with EFBIG.
        const FileSizeLimit diskFull(64);
        EXPECT_EQ(UpdateSettingKey(path, "MAIN_POS=", "TR").error, EFBIG);
        EXPECT_EQ(WriteDefaultSettingsFile(path).error, EFBIG);
        EXPECT_FALSE(WriteTextFile(path, std::string(200, 'x')));
        EXPECT_FALSE(AddSettingLine(path, "MARK_COLOR=WHITE"));
        EXPECT_FALSE(RemoveSettingLine(path, "MEM1="));
        UpgradeSettingsFile(path, diff);
        SettingsRecord record;
        record.COM_BITS = "7";
        const WriteResult saved = SaveSettingsRecord(path, record);
        EXPECT_FALSE(saved);
        EXPECT_EQ(saved.error, EFBIG) << "the cause of the failed rewrite";
    }
    EXPECT_EQ(ReadBytes(path), bytes);
    // A single entry shows that the failed attempts left no temporary file behind.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Vexal.ini"});
}

TEST_F(SettingsStoreTest, RewritesThroughALinkKeepTheLink) {
    fs::create_directory(folder / "real");
    const std::string target = MakeFile("real/Vexal.ini", kDefaultFileBytes);
    // The link's target is relative and is resolved from the folder of the link. Renaming a new
    // file over the link's own path would replace the link with a plain file and leave the target
    // old.
    fs::create_symlink("real/Vexal.ini", folder / "Vexal.ini");
    const std::string link = PathOf("Vexal.ini");
    ASSERT_TRUE(UpdateSettingKey(link, "MAIN_POS=", "TR"));
    ASSERT_TRUE(AddSettingLine(link, "EXTRA=1"));
    // Adding and removing EXTRA cancel out, because the default file is already sorted and has the
    // current version line. Only the MAIN_POS change remains in the target.
    ASSERT_TRUE(RemoveSettingLine(link, "EXTRA="));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadBytes(target), DefaultWith("MAIN_POS=TL", "MAIN_POS=TR"));
    ASSERT_TRUE(WriteDefaultSettingsFile(link));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadBytes(target), kDefaultFileBytes);
}

// Hand-edited and broken files: each operation gives its fixed result, nothing crashes or hangs,
// and only an update of a found key writes.
struct BadInputCase {
    const char* name;
    std::string bytes; // the file's content; a directory when isDirectory
    bool isDirectory;
    std::optional<std::string> comPort; // ReadSettingValue("COM_PORT="): the value, or not found
    int check;                          // CheckSettingsFile
    int keys;                           // ReadSettingKeys
    int load;                           // LoadSettingsRecord
    // Kept apart from updateWrites because success does not imply a write: for an empty file the
    // update returns true and leaves it as it is.
    bool update;                        // UpdateSettingKey("MAIN_POS=", "TR")
    bool updateWrites;
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

std::string ManyLines(int n) {
    std::string block;
    for (int i = 0; i < n; ++i) {
        block += "X" + std::to_string(i) + "=1\r\n";
    }
    return block;
}

const std::string kEnd = ".END\r\n";

std::vector<BadInputCase> BadInputCases() {
    // The columns differ because the functions need different things. Without a marker, check and
    // keys give 2, but loading and updating still work. The very long line and the fifty thousand
    // lines exceed the limits of check, load and update, yet ReadSettingKeys still returns 0. With
    // CR-only ends the whole file is one line, so nothing is found. For a key that stands twice
    // the first value counts, and the check does not report the second.
    return {
        {"EmptyFile", "", false, std::nullopt, 2, 2, 2, true, false},
        {"LoneByteOrderMark", "\xEF\xBB\xBF", false, std::nullopt, 2, 2, 2, true, false},
        {"OneTwoByteCharacter", "\xC3\xA9", false, std::nullopt, 2, 2, 2, true, false},
        {"InvalidUtf8InAValue", DefaultWith("function-1", "\xFF\xFE\xC3(\xE4\xB8"), false, "NONE",
         0, 0, 0, true, true},
        {"InvalidUtf8InAKey", DefaultWith("MEM0=", "\xFFMEM0="), false, "NONE", 1, 0, 2, true,
         true},
        {"NulBytes", DefaultWith("NONE", std::string("NO\0NE", 5)), false, std::string("NO\0NE", 5),
         0, 0, 0, true, true},
        {"LoneCrInAValue", DefaultWith("COM_PORT=NONE", "COM_PORT=NO\rNE"), false, "NO\rNE", 0, 0,
         0, true, true},
        {"CrOnlyLineEnds", Replaced(kDefaultFileBytes, "\r\n", "\r"), false, std::nullopt, 2, 2, 2,
         false, false},
        {"LineOfHundredThousandCharacters", DefaultWith("function-6", std::string(100000, 'y')),
         false, std::nullopt, 2, 0, 2, false, false},
        {"FiftyThousandLines", DefaultWith(kEnd, ManyLines(50000) + kEnd), false, std::nullopt, 2,
         0, 2, false, false},
        {"KeyTwice", DefaultWith(kEnd, "COM_PORT=COM7\r\n" + kEnd), false, "NONE", 0, 0, 0, true,
         true},
        {"NoEndMarker", DefaultWith(kEnd, ""), false, "NONE", 2, 2, 0, true, true},
        {"NoBeginMarker", DefaultWith(".BEGIN\r\n", ""), false, "NONE", 2, 2, 0, true, true},
        {"EndBeforeBegin", DefaultWith(".BEGIN\r\n", ".END\r\n.BEGIN\r\n"), false, std::nullopt, 1,
         0, 2, false, false},
        // A folder in place of the file takes no key: no missing file, a failure.
        {"DirectoryInPlaceOfTheFile", "", true, std::nullopt, -1, -1, 1, false, false},
    };
}

class BadInputTest : public SettingsFileTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, GivesItsResultAndWritesOnlyOnUpdate) {
    const BadInputCase& c = GetParam();
    const std::string path = PathOf("Vexal.ini");
    if (c.isDirectory) {
        fs::create_directory(path);
    } else {
        WriteBytes(path, c.bytes);
    }
    // A folder has no bytes to compare, so for that row it is enough that the folder is still
    // there.
    const auto unchanged = [&] {
        return c.isDirectory ? fs::is_directory(path) : ReadBytes(path) == c.bytes;
    };

    std::string value;
    EXPECT_EQ(ReadSettingValue(path, "COM_PORT=", value), c.comPort.has_value());
    EXPECT_EQ(value, c.comPort.value_or(""));
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(path, diff), c.check);
    std::vector<std::string> keys;
    int count = 0;
    EXPECT_EQ(ReadSettingKeys(path, keys, count), c.keys);
    SettingsRecord record;
    // A marker value that a failed load must leave in the record, so that the caller's settings
    // are not half replaced.
    record.COM_PORT = "kept";
    const int load = LoadSettingsRecord(path, record);
    EXPECT_EQ(load, c.load);
    if (load != 0) {
        EXPECT_EQ(record.COM_PORT, "kept");
    }
    EXPECT_TRUE(CompareTextFiles(path, path));
    // This must come before the update below, which is the one call in this test that may change
    // the file.
    EXPECT_TRUE(unchanged()) << "reading never writes";

    EXPECT_EQ(UpdateSettingKey(path, "MAIN_POS=", "TR").ok, c.update);
    // Compares with the original bytes, so it catches both a write that should not happen and an
    // update that reports success without storing the value.
    EXPECT_EQ(!unchanged(), c.updateWrites);
    if (c.updateWrites) {
        ASSERT_TRUE(ReadSettingValue(path, "MAIN_POS=", value));
        EXPECT_EQ(value, "TR");
        EXPECT_TRUE(ReadSettingValue(path, "COM_PORT=", value) == c.comPort.has_value());
        EXPECT_EQ(value, c.comPort.value_or("")) << "other bytes are kept as they are";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, ::testing::ValuesIn(BadInputCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
