// Loading any .vxl over the working copy, in the process's temporary folder. The first byte
// chooses whether an outdated file is refused or upgraded; the rest is the file. Properties: a
// file that does not load leaves the working copy byte for byte and the settings as they were;
// a refused file is itself left alone; a file that loads leaves a working copy that loads to the
// settings in force.
#include "FuzzSupport.h"

#include "app/ConfigFileLoad.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStore.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16 * 1024 + 1) {
        return -1;
    }
    const OutdatedConfig outdated = data[0] & 1 ? OutdatedConfig::Upgrade : OutdatedConfig::Refuse;
    const std::string config(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string workingPath = FuzzFile("Vexal.ini");
    const std::string configPath = FuzzFile("fuzz.vxl");
    FUZZ_CHECK(WriteDefaultSettingsFile(workingPath));
    WriteFuzzFile(configPath, config);
    const std::string workingBefore = ReadFuzzFile(workingPath);
    SettingsRecord settings;
    FUZZ_CHECK(LoadSettingsRecord(workingPath, settings) == 0);
    const SettingsRecord settingsBefore = settings;

    const ConfigLoadResult result =
        LoadConfigOverWorkingCopy(workingPath, configPath, outdated, settings);
    if (result.outcome == ConfigLoadOutcome::Loaded) {
        SettingsRecord reloaded;
        FUZZ_CHECK(LoadSettingsRecord(workingPath, reloaded) == 0);
        FUZZ_CHECK(reloaded == settings);
    } else {
        FUZZ_CHECK(ReadFuzzFile(workingPath) == workingBefore);
        FUZZ_CHECK(settings == settingsBefore);
        FUZZ_CHECK(!result.upgraded || outdated == OutdatedConfig::Upgrade);
    }
    if (!result.upgraded) {
        FUZZ_CHECK(ReadFuzzFile(configPath) == config);
    }
    return 0;
}
