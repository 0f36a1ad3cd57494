/*
 * Checks how settings files are examined, tidied and copied at start-up, with real files in a
 * temporary folder. Each test writes bytes, calls one function and then looks at its result or at
 * what is left on disk.
 */
#include "app/StartupFiles.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The codes are 0 for a usable file, -1 for a missing one, 3 for one too large and 4 when a marker
// is lacking.
TEST(PrecheckConfigFileTest, GivesEachCode) {
    TempFolder temp;
    const std::string good = temp.file("good.vxl");
    WriteBytes(good, SettingsFileBytes(DefaultLinesWith("COM_PORT", "COM3")));
    EXPECT_EQ(PrecheckConfigFile(good), 0);
    EXPECT_EQ(PrecheckConfigFile(temp.file("missing.vxl")), -1);

    const std::string noEnd = temp.file("noend.vxl");
    // Only .END is missing here, so one marker alone isn't enough.
    WriteBytes(noEnd, "\xEF\xBB\xBF.BEGIN\r\nCOM_PORT=COM3\r\n");
    EXPECT_EQ(PrecheckConfigFile(noEnd), 4);

    // The markers may stand anywhere, even inside other text.
    const std::string anywhere = temp.file("anywhere.vxl");
    WriteBytes(anywhere, "x.BEGINy .ENDz");
    EXPECT_EQ(PrecheckConfigFile(anywhere), 0);

    // A folder exists but reads as empty: no markers.
    EXPECT_EQ(PrecheckConfigFile(temp.str()), 4);
}

// The limit itself is allowed. The body takes 12 bytes, so 102388 fill bytes make 102400 and give
// 0, and one more gives 3.
TEST(PrecheckConfigFileTest, SizeLimitIs102400Bytes) {
    TempFolder temp;
    const std::string body = ".BEGIN\n.END\n";
    const std::string atLimit = temp.file("at.vxl");
    WriteBytes(atLimit, body + std::string(102400 - body.size(), 'x'));
    EXPECT_EQ(PrecheckConfigFile(atLimit), 0);
    const std::string over = temp.file("over.vxl");
    WriteBytes(over, body + std::string(102401 - body.size(), 'x'));
    EXPECT_EQ(PrecheckConfigFile(over), 3);
}

// The same path is written again before each step, because the step before may have deleted it.
TEST(TidyInitialSettingsFileTest, DeletesOversizedAndOldLayoutOnly) {
    TempFolder temp;
    const std::string ini = temp.file("Vexal.ini");

    WriteBytes(ini, std::string(16384, 'x'));
    TidyInitialSettingsFile(ini);
    EXPECT_TRUE(std::filesystem::exists(ini)) << "exactly 16384 bytes stays";

    WriteBytes(ini, std::string(16385, 'x'));
    TidyInitialSettingsFile(ini);
    EXPECT_FALSE(std::filesystem::exists(ini));

    // A small file, so its size can't be the reason it goes.
    WriteBytes(ini, "\xEF\xBB\xBFSTARTUP_STATE=1\r\n");
    TidyInitialSettingsFile(ini);
    EXPECT_FALSE(std::filesystem::exists(ini));

    WriteBytes(ini, SettingsFileBytes(DefaultLinesWith("COM_PORT", "COM3")));
    TidyInitialSettingsFile(ini);
    EXPECT_TRUE(std::filesystem::exists(ini));

    TidyInitialSettingsFile(temp.file("missing.ini")); // nothing to do, nothing breaks
}

} // namespace

namespace {

TEST(CopySettingsFileTest, CopiesBytesOrLeavesTheTargetAlone) {
    TempFolder temp;
    const std::string from = temp.file("from.vxl");
    const std::string to = temp.file("Vexal.ini");
    WriteBytes(from, SettingsFileBytes(DefaultLinesWith("COM_PORT", "COM3")));
    WriteBytes(to, "old");
    EXPECT_TRUE(CopySettingsFile(from, to));
    EXPECT_EQ(ReadBytes(to), ReadBytes(from));

    // The source is missing while the target holds good bytes: the target must not be emptied
    // before the source has been read.
    EXPECT_FALSE(CopySettingsFile(temp.file("missing.vxl"), to));
    EXPECT_EQ(ReadBytes(to), ReadBytes(from)) << "a failed copy changes nothing";
    EXPECT_FALSE(CopySettingsFile(from, temp.file("no/folder/Vexal.ini")));
}

} // namespace
