// Setting a choice: the field of CurrentSettings and its key line in a real settings file.
#include "settings/SettingChoice.h"

#include "SettingsTestFiles.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"

#include <cerrno>
#include <cstring>

// Points the global settings state at a fresh default file before each test and empties it
// afterwards. SetChoice takes neither a path nor a record, so SettingsFilePath and CurrentSettings
// must both be set before it is called.
class SettingChoiceTest : public SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        CurrentSettings = DefaultSettingsRecord();
        SettingsFilePath = MakeFile("Vexal.ini", kDefaultFileBytes);
    }
    void TearDown() override {
        // The globals outlive the fixture object. Without this reset, a later test in the same
        // process would start with a path into this test's folder.
        SettingsFilePath.clear();
        CurrentSettings = SettingsRecord{};
        SettingsFileTest::TearDown();
    }
};

TEST_F(SettingChoiceTest, AChoiceSetsTheFieldAndRewritesItsKeyLine) {
    const ChoiceResult colour = SetChoice(&SettingsRecord::BK_COLOR, "BLACK");
    EXPECT_EQ(colour.code, ChoiceWrite::Written);
    EXPECT_TRUE(colour.reason.empty());
    const ChoiceResult key = SetFunctionKeyChoice(9, "ID?");
    EXPECT_EQ(key.code, ChoiceWrite::Written);
    EXPECT_EQ(CurrentSettings.BK_COLOR, "BLACK");
    EXPECT_EQ(CurrentSettings.MEM[9], "ID?");
    // Comparing the whole file shows that the two calls changed two values and nothing else,
    // neither line order nor line ends.
    EXPECT_EQ(ReadBytes(SettingsFilePath),
              Replaced(Replaced(kDefaultFileBytes, "BK_COLOR=NAVY", "BK_COLOR=BLACK"),
                       "MEM9=function-10", "MEM9=ID?"));
}

TEST_F(SettingChoiceTest, AMissingKeyLineOrFileIsToldApartAndLeftAsItIs) {
    const std::string withoutLine = Replaced(kDefaultFileBytes, "LINE_NUM=OFF\r\n", "");
    WriteBytes(SettingsFilePath, withoutLine);
    const ChoiceResult result = SetChoice(&SettingsRecord::LINE_NUM, "ON");
    EXPECT_EQ(result.code, ChoiceWrite::KeyMissing);
    // The record takes the new value even though the file has no line for it; the missing line is
    // reported, not undone.
    EXPECT_EQ(CurrentSettings.LINE_NUM, "ON");
    EXPECT_EQ(ReadBytes(SettingsFilePath), withoutLine);

    SettingsFilePath = PathOf("absent.ini");
    // UpdateSettingKey reports success for a file that does not exist, yet here the caller must
    // see KeyMissing, and no file may be created.
    EXPECT_EQ(SetChoice(&SettingsRecord::MAIN_POS, "TR").code, ChoiceWrite::KeyMissing);
    EXPECT_EQ(CurrentSettings.MAIN_POS, "TR");
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath));
}

TEST_F(SettingChoiceTest, AFailedWriteSaysWhyAndKeepsTheFile) {
    ChoiceResult result;
    {
        // The 482-byte file cannot be rewritten within 64 bytes, so the write fails with EFBIG.
        // The limit lasts for this block only; result is declared outside it to be checked
        // afterwards.
        const FileSizeLimit diskFull(64);
        result = SetChoice(&SettingsRecord::COM_BPS, "115200");
    }
    EXPECT_EQ(result.code, ChoiceWrite::WriteFailed);
    EXPECT_EQ(result.reason, std::strerror(EFBIG));
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(CurrentSettings.COM_BPS, "115200");
    EXPECT_EQ(ReadBytes(SettingsFilePath), kDefaultFileBytes);
    // A temporary file left behind by the failed rewrite would show up as a second entry.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Vexal.ini"});
}

TEST_F(SettingChoiceTest, TheTenFunctionKeysAreTakenKeyByKeyAndWrittenInOneRewrite) {
    const std::string withoutMem3 = Replaced(kDefaultFileBytes, "MEM3=function-4\r\n", "");
    WriteBytes(SettingsFilePath, withoutMem3);
    const std::string oneByOne = MakeFile("one-by-one.ini", withoutMem3);
    std::array<std::string, kFunctionKeyCount> values;
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        values[static_cast<std::size_t>(n)] = "BYTES " + std::to_string(n);
    }
    values[5] = "two\nlines";
    // Builds the reference file with one update per key. The single rewrite below must end in the
    // same bytes, with no MEM3 line and the old MEM5 value.
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        UpdateSettingKey(oneByOne, FunctionKeyKeyOf(n), values[static_cast<std::size_t>(n)]);
    }

    const auto results = SetFunctionKeyChoices(values);
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        SCOPED_TRACE(n);
        const ChoiceWrite expected = n == 3   ? ChoiceWrite::KeyMissing
                                     : n == 5 ? ChoiceWrite::WriteFailed
                                              : ChoiceWrite::Written;
        EXPECT_EQ(results[static_cast<std::size_t>(n)].code, expected);
    }
    EXPECT_EQ(results[5].reason, "a value is one line");
    EXPECT_EQ(results[5].error, 0) << "a refused value has no system cause";
    // The record holds all ten new values, including MEM[3] and MEM[5], which did not reach the
    // file.
    EXPECT_EQ(CurrentSettings.MEM, values);
    EXPECT_EQ(ReadBytes(SettingsFilePath), ReadBytes(oneByOne));
}

TEST(SettingKeys, EveryTextFieldAndFunctionKeyHasItsKey) {
    EXPECT_EQ(SettingKeyOf(&SettingsRecord::BK_COLOR), "BK_COLOR=");
    EXPECT_EQ(SettingKeyOf(&SettingsRecord::R_TIMEOUT), "R_TIMEOUT=");
    EXPECT_EQ(FunctionKeyKeyOf(0), "MEM0=");
    EXPECT_EQ(FunctionKeyKeyOf(9), "MEM9=");
    EXPECT_TRUE(FunctionKeyKeyOf(10).empty());
}
