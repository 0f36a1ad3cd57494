/*
 * Checks how a settings record gets from its defaults or a file into memory and back, and how the
 * sorted table of default lines is built. Two hand-written records serve as yardsticks: one holds
 * the defaults, the other differs from them in every field, so a field that a load or save passes
 * over is noticed. The file tests write a variant of the default file, run the load or save on it,
 * and then compare the record, the return code and sometimes the file itself. A load that fails
 * must leave the record as it was, while a save that meets a missing key still writes the other
 * keys.
 */
#include "settings/SettingsRecord.h"

#include "SettingsTestFiles.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

// The 29 lines are the 18 text fields, the ten function keys and MARK_COLOR, which has no field in
// the record. They stand in byte order, the order FillDefaultSettings must deliver.
const std::vector<std::string> kSortedDefaults = {
    "AUTO_CLR=OFF",     "BK_COLOR=NAVY",   "CHK_CMD=id",      "COM_BITS=8",      "COM_BPS=9600",
    "COM_BUF=1K",       "COM_PARITY=None", "COM_PORT=NONE",   "COM_STOP=1",      "DELIMITER=CR",
    "ENBL_NULL=OFF",    "FUNC_KEY=ON",     "INPUT_MAX=N",     "LINE_NUM=OFF",    "MAIN_POS=TL",
    "MARK_COLOR=WHITE", "MEM0=function-1", "MEM1=function-2", "MEM2=function-3", "MEM3=function-4",
    "MEM4=function-5",  "MEM5=function-6", "MEM6=function-7", "MEM7=function-8", "MEM8=function-9",
    "MEM9=function-10", "PORT_SPEED=HIGH", "R_TIMEOUT=ON",    "START_DISP=ON",
};

// A record whose every field holds a text of its own, so a field saved or loaded under the wrong
// key shows up.
SettingsRecord DistinctRecord() {
    // Each value differs from the one in DefaultRecord, so neither a skipped field nor a failed
    // restore can go unnoticed when the two are mixed.
    SettingsRecord r;
    r.AUTO_CLR = "ON";
    r.COM_PORT = "COM7";
    r.PORT_SPEED = "LOW";
    r.R_TIMEOUT = "OFF";
    r.CHK_CMD = "ver?";
    r.INPUT_MAX = "W";
    r.START_DISP = "OFF";
    r.DELIMITER = "STX_ETX";
    r.BK_COLOR = "BLACK";
    r.COM_BITS = "7";
    r.COM_BPS = "115200";
    r.COM_BUF = "6K";
    r.COM_PARITY = "Even";
    r.COM_STOP = "1.5";
    r.ENBL_NULL = "ON";
    r.FUNC_KEY = "OFF";
    r.LINE_NUM = "ON";
    r.MAIN_POS = "TR";
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        // Gives "cmd 0", "cmd 11" up to "cmd 99", so two function keys swapped by mistake would
        // not compare equal.
        r.MEM[n] = "cmd " + std::to_string(n * 11);
    }
    return r;
}

// Spelled out by hand rather than taken from DefaultSettingsRecord, so that function can be
// checked against it.
SettingsRecord DefaultRecord() {
    SettingsRecord r;
    r.AUTO_CLR = "OFF";
    r.COM_PORT = "NONE";
    r.PORT_SPEED = "HIGH";
    r.R_TIMEOUT = "ON";
    r.CHK_CMD = "id";
    r.INPUT_MAX = "N";
    r.START_DISP = "ON";
    r.DELIMITER = "CR";
    r.BK_COLOR = "NAVY";
    r.COM_BITS = "8";
    r.COM_BPS = "9600";
    r.COM_BUF = "1K";
    r.COM_PARITY = "None";
    r.COM_STOP = "1";
    r.ENBL_NULL = "OFF";
    r.FUNC_KEY = "ON";
    r.LINE_NUM = "OFF";
    r.MAIN_POS = "TL";
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        // The text counts from one while the key counts from zero: MEM[0] is "function-1" and
        // MEM[9] is "function-10".
        r.MEM[n] = "function-" + std::to_string(n + 1);
    }
    return r;
}

TEST(FillDefaultSettings, WritesTheTwentyNineSortedLinesAndLeavesTheRestEmpty) {
    SettingsTable table;
    // Puts old content beyond the 29 default lines, with a count to match. Filling must reset the
    // count to 29 and blank entry 40 as well, not just overwrite the front.
    table.entries[40] = "left over";
    table.count = 41;
    EXPECT_EQ(FillDefaultSettings(table), 29);
    EXPECT_EQ(table.count, 29);
    const std::vector<std::string> filled(table.entries.begin(), table.entries.begin() + 29);
    EXPECT_EQ(filled, kSortedDefaults);
    for (int i = 29; i < kSettingsTableCapacity; ++i) {
        EXPECT_TRUE(table.entries[i].empty()) << i;
    }
}

TEST(SortSettingLines, DropsEmptyEntriesAndSortsTheRestToTheFront) {
    std::vector<std::string> lines = {"MEM1=b", "", "COM_BPS=9600", "", "AUTO_CLR=ON", "tail"};
    int count = 5; // "tail" lies past the count and is not touched
    // Of the five counted entries two are empty, so three lines move to the front and the count
    // drops to 3. The two freed places become empty strings, and the vector keeps its size.
    SortSettingLines(kSettingsTableCapacity, lines, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"AUTO_CLR=ON", "COM_BPS=9600", "MEM1=b", "", "", "tail"}));
}

TEST(SortSettingLines, CountAboveCapacityLeavesTheListAsItWas) {
    std::vector<std::string> lines = {"b", "", "a"};
    int count = 3;
    // Three counted lines do not fit a capacity of 2. The call then does nothing at all: no
    // sorting, no dropping of the empty entry, no change to the count.
    SortSettingLines(2, lines, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"b", "", "a"}));
}

TEST(SortSettingLines, OrdersByCodePointAndKeepsDuplicates) {
    // "=" sorts below letters and "_"; a prefix comes first; non-ASCII after ASCII, in code
    // point order (U+00E9 < U+4E00 < U+1F600); a line that stands twice stays twice.
    std::vector<std::string> lines = {"MEM9=\xF0\x9F\x98\x80",
                                      "COM_PORT=COM3",
                                      "MEM9=\xE4\xB8\x80",
                                      "COM=",
                                      "MEM9=\xC3\xA9",
                                      "COM_PORT=COM3",
                                      "MEM9=z",
                                      "COM"};
    int count = static_cast<int>(lines.size());
    SortSettingLines(kSettingsTableCapacity, lines, count);
    EXPECT_EQ(count, 8);
    // In UTF-8, comparing unsigned bytes gives code point order: the lead bytes here are C3, E4
    // and F0. A comparison of signed bytes would put these lines before "MEM9=z".
    EXPECT_EQ(lines, (std::vector<std::string>{"COM", "COM=", "COM_PORT=COM3", "COM_PORT=COM3",
                                               "MEM9=z", "MEM9=\xC3\xA9", "MEM9=\xE4\xB8\x80",
                                               "MEM9=\xF0\x9F\x98\x80"}));
}

TEST(SettingsRecordValue, CopiesAllTwentyEightTexts) {
    const SettingsRecord original = DistinctRecord();
    SettingsRecord copy;
    // Makes sure the two records differ first; otherwise the equality after the assignment would
    // prove nothing.
    EXPECT_NE(copy, original);
    copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(SettingsRecord{}.MEM[9], "");
}

class SettingsRecordFileTest : public SettingsFileTest {};

TEST_F(SettingsRecordFileTest, LoadsTheDefaultFile) {
    const std::string path = MakeFile("Vexal.ini", kDefaultFileBytes);
    // Starts from a record with no default in it, so each field has to come from the file for the
    // comparison to hold.
    SettingsRecord record = DistinctRecord();
    EXPECT_EQ(LoadSettingsRecord(path, record), 0);
    EXPECT_EQ(record, DefaultRecord());
}

TEST_F(SettingsRecordFileTest, DefaultRecordHoldsEveryDefault) {
    const SettingsRecord record = DefaultSettingsRecord();
    EXPECT_EQ(record, DefaultRecord());
    EXPECT_EQ(record.MEM[9], "function-10");
    // The same as loading a default file.
    const std::string path = MakeFile("Vexal.ini", kDefaultFileBytes);
    SettingsRecord loaded;
    ASSERT_EQ(LoadSettingsRecord(path, loaded), 0);
    EXPECT_EQ(record, loaded);
}

struct LoadCase {
    const char* name;
    std::string_view from; // a piece of the default file replaced by `to`
    std::string_view to;
    std::string_view appended; // lines after ".END"
    // What LoadSettingsRecord must return: 0 when the record was loaded, 2 when the file was read
    // but a key or a needed value is missing.
    int result;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// What a file must hold for each key: a non-function key needs a value, a function key only its
// line, and only what stands before ".END" counts.
const LoadCase kLoadCases[] = {
    {"EmptyRequiredValueFails", "COM_BPS=9600", "COM_BPS=", "", 2},
    {"MissingRequiredKeyFails", "COM_STOP=1\r\n", "", "", 2},
    {"EmptyFunctionKeyLoads", "MEM4=function-5", "MEM4=", "", 0},
    {"MissingFunctionKeyFails", "MEM7=function-8\r\n", "", "", 2},
    {"ValueOutsideItsListLoads", "DELIMITER=CR", "DELIMITER=XYZ", "", 0},
    {"MarkColorIsNotLoaded", "MARK_COLOR=WHITE\r\n", "", "", 0},
    {"KeyAfterEndIsMissing", "LINE_NUM=OFF\r\n", "", "LINE_NUM=OFF\r\n", 2},
};

class LoadSettingsRecordTest : public SettingsFileTest,
                               public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSettingsRecordTest, LoadsAllOrNothing) {
    // An empty `to` removes the piece. The appended text lands after the ".END" line, because the
    // default file ends there.
    const std::string bytes = Replaced(kDefaultFileBytes, GetParam().from, GetParam().to) +
                              std::string(GetParam().appended);
    const std::string path = MakeFile("Vexal.ini", bytes);
    const SettingsRecord before = DistinctRecord();
    SettingsRecord record = before;
    ASSERT_EQ(LoadSettingsRecord(path, record), GetParam().result);
    if (GetParam().result == 2) {
        // Fields that stand before the faulty key may already have been read when the load fails,
        // so the whole record is compared, not just the field in question.
        EXPECT_EQ(record, before) << "a failed load must restore every field";
    } else {
        EXPECT_NE(record, before);
        // Only the case that empties MEM4 expects an empty text here; the other successful cases
        // must still load "function-5". The DELIMITER line below works the same way for "XYZ".
        EXPECT_EQ(record.MEM[4], GetParam().to == "MEM4=" ? "" : "function-5");
        EXPECT_EQ(record.DELIMITER, GetParam().to == "DELIMITER=XYZ" ? "XYZ" : "CR");
    }
    EXPECT_EQ(ReadBytes(path), bytes) << "loading never writes";
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, LoadSettingsRecordTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsRecordFileTest, LoadingWhatIsNotAFileReturnsOneAndKeepsTheRecord) {
    const SettingsRecord before = DistinctRecord();
    SettingsRecord record = before;
    // A folder and a missing path both give 1, which keeps "no file to read" apart from the 2 for
    // a file with incomplete content.
    EXPECT_EQ(LoadSettingsRecord(folder.string(), record), 1);
    EXPECT_EQ(LoadSettingsRecord(PathOf("missing.vxl"), record), 1);
    EXPECT_EQ(record, before);
}

TEST_F(SettingsRecordFileTest, LoadSettingValueRequiredFlagRejectsOnlyEmptyValues) {
    const std::string path =
        MakeFile("a.vxl", Replaced(kDefaultFileBytes, "MEM3=function-4", "MEM3="));
    std::string out = "x";
    // The line "MEM3=" is there but has no value. With the flag set that is a failure, without it
    // a success, and out is emptied in both cases. A key without a line, as with "NOPE=" below,
    // fails even when the flag is off.
    EXPECT_FALSE(LoadSettingValue(path, "MEM3=", true, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(LoadSettingValue(path, "MEM3=", false, out));
    EXPECT_TRUE(LoadSettingValue(path, "COM_BPS=", true, out));
    EXPECT_EQ(out, "9600");
    EXPECT_FALSE(LoadSettingValue(path, "NOPE=", false, out));
}

TEST_F(SettingsRecordFileTest, SaveWritesEveryFieldUnderItsOwnKey) {
    const std::string path = MakeFile("Vexal.ini", kDefaultFileBytes);
    SettingsRecord record = DefaultRecord();
    // Both switches are turned away from their defaults, ON and OFF. If the two fields were saved
    // under each other's keys, the file would still read ON and OFF.
    record.FUNC_KEY = "OFF";
    record.ENBL_NULL = "ON";
    ASSERT_TRUE(SaveSettingsRecord(path, record));
    std::string value;
    ASSERT_TRUE(ReadSettingValue(path, "FUNC_KEY=", value));
    EXPECT_EQ(value, "OFF");
    ASSERT_TRUE(ReadSettingValue(path, "ENBL_NULL=", value));
    EXPECT_EQ(value, "ON");

    const SettingsRecord distinct = DistinctRecord();
    ASSERT_TRUE(SaveSettingsRecord(path, distinct));
    SettingsRecord loaded;
    ASSERT_EQ(LoadSettingsRecord(path, loaded), 0);
    EXPECT_EQ(loaded, distinct);
    // The record has no field for this key, so saving must leave its line alone.
    ASSERT_TRUE(ReadSettingValue(path, "MARK_COLOR=", value));
    EXPECT_EQ(value, "WHITE");
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(path, diff), 0) << "saving keeps the key set and the markers";
}

TEST_F(SettingsRecordFileTest, SaveSkipsAMissingKeyButWritesTheOthers) {
    const std::string path =
        MakeFile("Vexal.ini", Replaced(kDefaultFileBytes, "COM_BITS=8\r\n", ""));
    const SettingsRecord distinct = DistinctRecord();
    // The result is false because one key has no line, but the save does not stop there: MEM9 and
    // COM_BPS below carry their new values. The missing line is not added either.
    EXPECT_FALSE(SaveSettingsRecord(path, distinct));
    std::string value;
    EXPECT_FALSE(ReadSettingValue(path, "COM_BITS=", value));
    ASSERT_TRUE(ReadSettingValue(path, "MEM9=", value));
    EXPECT_EQ(value, distinct.MEM[9]);
    ASSERT_TRUE(ReadSettingValue(path, "COM_BPS=", value));
    EXPECT_EQ(value, "115200");
}

// Uses no fixture and looks at the globals as it finds them. It therefore also relies on tests
// that ran earlier in the process having emptied them again.
TEST(SettingsGlobals, CurrentSettingsStartsEmpty) {
    EXPECT_EQ(CurrentSettings, SettingsRecord{});
    EXPECT_TRUE(SettingsFilePath.empty());
}

} // namespace
