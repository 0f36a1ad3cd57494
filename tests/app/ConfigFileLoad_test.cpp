// Loading a configuration file over the working copy, on real files: each outcome, what is left
// on disk, and the settings afterwards.
#include "app/ConfigFileLoad.h"

#include "TestFolders.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>

namespace {

// Builds a configuration whose rate tells it apart: 19200 comes from the configuration, 4800 from
// the working copy and 1200 from the settings in force. The default lines must contain the 9600
// rate; without it find returns npos and replace throws while the constants below are being
// initialised, before a test runs.
std::string ConfigLines(const std::string& key, const std::string& value) {
    std::string lines = DefaultLinesWith(key, value);
    const std::string rate = "COM_BPS=9600\n";
    lines.replace(lines.find(rate), rate.size(), "COM_BPS=19200\n");
    return lines;
}

const std::string kGood = SettingsFileBytes(ConfigLines("COM_PORT", "COM3"));
// An extra OLD line follows the settings, and MARK_COLOR is given "<drop>". The cases expect this
// file to be refused or upgraded, depending on the caller's choice.
const std::string kOutdated = SettingsFileBytes(ConfigLines("MARK_COLOR", "<drop>") + "OLD=1\n");
// Stops after one setting with no closing line. Allowing an upgrade does not rescue it: the case
// below passes Upgrade and still expects Invalid.
const std::string kNoEnd = "\xEF\xBB\xBF.VER=Vexal  (Ver. 1.00)\r\n.BEGIN\r\nCOM_PORT=NONE\r\n";
// Built like kGood except for the port value, so the refusal can only come from that value.
const std::string kBadPort = SettingsFileBytes(ConfigLines("COM_PORT", "COM-1"));
// The working copy without a byte-order mark: a rollback must give back these very bytes.
const std::string kWorking = SettingsFileBytes(DefaultLinesWith("COM_BPS", "4800")).substr(3);

// Kept means the same bytes for a file, but only continued existence for a folder.
enum class Working { Kept, Config, Absent };

struct LoadCase {
    const char* name;
    std::optional<std::string> config;  // nullopt: no such file
    std::optional<std::string> working; // nullopt: no working copy; "" a folder in its place
    OutdatedConfig outdated;
    ConfigLoadOutcome outcome;
    bool upgraded;
    Working workingAfter;
    const char* rateAfter; // COM_BPS of the settings afterwards ("1200" is the one in force)
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// The table copies the strings above during initialisation, so they must stay defined before it in
// this file. After a rollback the expected rate is 4800, not 1200, because the settings are read
// again from the restored working copy. On a first start there is nothing to restore, so the copy
// has to disappear and 1200 stays.
const LoadCase kCases[] = {
    {"Good", kGood, kWorking, OutdatedConfig::Refuse, ConfigLoadOutcome::Loaded, false,
     Working::Config, "19200"},
    {"GoodOnAFirstStart", kGood, std::nullopt, OutdatedConfig::Refuse, ConfigLoadOutcome::Loaded,
     false, Working::Config, "19200"},
    {"Missing", std::nullopt, kWorking, OutdatedConfig::Upgrade, ConfigLoadOutcome::NotFound, false,
     Working::Kept, "1200"},
    {"Invalid", kNoEnd, kWorking, OutdatedConfig::Upgrade, ConfigLoadOutcome::Invalid, false,
     Working::Kept, "1200"},
    {"OutdatedRefused", kOutdated, kWorking, OutdatedConfig::Refuse, ConfigLoadOutcome::NeedsUpdate,
     false, Working::Kept, "1200"},
    {"OutdatedUpgraded", kOutdated, kWorking, OutdatedConfig::Upgrade, ConfigLoadOutcome::Loaded,
     true, Working::Config, "19200"},
    {"InvalidPortRollsBack", kBadPort, kWorking, OutdatedConfig::Refuse,
     ConfigLoadOutcome::InvalidContents, false, Working::Kept, "4800"},
    {"InvalidPortOnAFirstStartLeavesNoCopy", kBadPort, std::nullopt, OutdatedConfig::Refuse,
     ConfigLoadOutcome::InvalidContents, false, Working::Absent, "1200"},
    {"WorkingCopyNotAFile", kGood, "", OutdatedConfig::Refuse, ConfigLoadOutcome::CopyFailed, false,
     Working::Kept, "1200"},
};

class ConfigFileLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(ConfigFileLoadTest, GivesItsOutcomeAndLeavesFilesAndSettingsAsDocumented) {
    const LoadCase& c = GetParam();
    TempFolder temp;
    const std::string working = temp.file("Vexal.ini");
    const std::string config = temp.file("job.vxl");
    if (c.config) {
        WriteBytes(config, *c.config);
    }
    // An empty string stands for a folder, which blocks the copy; this check must precede the
    // plain file branch, or an empty file would be written instead.
    if (c.working && c.working->empty()) {
        std::filesystem::create_directory(working);
    } else if (c.working) {
        WriteBytes(working, *c.working);
    }
    SettingsRecord settings = DefaultSettingsRecord();
    // Differs from the rates in both files, so a load that happened or failed to happen shows in
    // the result.
    settings.COM_BPS = "1200";

    const ConfigLoadResult result =
        LoadConfigOverWorkingCopy(working, config, c.outdated, settings);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.upgraded, c.upgraded);
    EXPECT_EQ(settings.COM_BPS, c.rateAfter);
    switch (c.workingAfter) {
    case Working::Kept:
        if (c.working && !c.working->empty()) {
            EXPECT_EQ(ReadBytes(working), *c.working);
        } else {
            EXPECT_EQ(std::filesystem::exists(working), c.working.has_value());
        }
        break;
    case Working::Config:
        // Compared with the configuration as it is on disk now, not with the case's bytes, since
        // an upgrade rewrites that file before it is copied.
        EXPECT_EQ(ReadBytes(working), ReadBytes(config));
        break;
    case Working::Absent:
        EXPECT_FALSE(std::filesystem::exists(working));
        break;
    }
    if (c.config) {
        SettingsFileDiff diff;
        const bool upToDate = CheckSettingsFile(config, diff) == 0;
        // Checks both directions at once: an upgrade must change the file, and any other outcome
        // must leave it byte for byte as written.
        EXPECT_EQ(ReadBytes(config) == *c.config, !c.upgraded) << "only an update changes it";
        // Only an upgraded file has to pass the check, as the refused cases use files that are
        // meant to fail it.
        if (c.upgraded) {
            EXPECT_TRUE(upToDate);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFileLoadTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             return std::string(info.param.name);
                         });

// The settings in force stay when neither the new file nor the restored working copy loads.
TEST(ConfigFileLoad, NothingLoadableAfterTheRollbackKeepsTheSettingsInForce) {
    TempFolder temp;
    const std::string working = temp.file("Vexal.ini");
    const std::string config = temp.file("job.vxl");
    WriteBytes(config, kBadPort);
    // These bytes must come back although they cannot be loaded: the rollback restores the file
    // without judging its contents.
    const std::string broken = "not a settings file";
    WriteBytes(working, broken);
    SettingsRecord settings = DefaultSettingsRecord();
    settings.COM_BPS = "1200";
    EXPECT_EQ(LoadConfigOverWorkingCopy(working, config, OutdatedConfig::Refuse, settings).outcome,
              ConfigLoadOutcome::InvalidContents);
    EXPECT_EQ(ReadBytes(working), broken);
    EXPECT_EQ(settings.COM_BPS, "1200");
    // Shows that the refused "COM-1" did not leak into the settings while the load was being
    // tried.
    EXPECT_EQ(settings.COM_PORT, "NONE");
}

} // namespace
