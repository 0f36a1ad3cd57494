// The settings reader and its upgrade on any file of at most 16 KiB. Properties: an upgrade that
// rewrote the file leaves it current; a record that loaded, saved by the store into a fresh
// file, reads back to the same record; keys are never more than the table holds.
#include "FuzzSupport.h"

#include "settings/SettingsRecord.h"
#include "settings/SettingsStore.h"

#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kLargestFile = 16 * 1024;
    if (size > kLargestFile) {
        return -1; // not a file the reader is offered: larger ones are refused by size
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = FuzzFile("Vexal.ini");
    WriteFuzzFile(path, input);

    std::vector<std::string> keys;
    int count = 0;
    ReadSettingKeys(path, keys, count);
    FUZZ_CHECK(count >= 0 && count <= kSettingsTableCapacity);

    SettingsRecord record;
    const bool loaded = LoadSettingsRecord(path, record) == 0;

    SettingsFileDiff diff;
    const int check = CheckSettingsFile(path, diff);
    FUZZ_CHECK(check >= -1 && check <= kSettingsFileUnreadable);
    if (check == 1 && UpgradeSettingsFile(path, diff)) {
        SettingsFileDiff after;
        FUZZ_CHECK(CheckSettingsFile(path, after) == 0);
        // Its key set is the default one (a value may still be empty, and a key the file held
        // twice may still be there twice: the first line is the one read and updated).
        std::vector<std::string> upgradedKeys;
        int upgradedCount = 0;
        ReadSettingKeys(path, upgradedKeys, upgradedCount);
        const std::set<std::string> distinct(upgradedKeys.begin(), upgradedKeys.end());
        FUZZ_CHECK(distinct.size() == kSettingKeyCount);
    }

    if (loaded) {
        const std::string fresh = FuzzFile("fresh.ini");
        FUZZ_CHECK(WriteDefaultSettingsFile(fresh));
        if (SaveSettingsRecord(fresh, record)) {
            SettingsRecord back;
            FUZZ_CHECK(LoadSettingsRecord(fresh, back) == 0);
            FUZZ_CHECK(back == record);
        }
    }
    return 0;
}
