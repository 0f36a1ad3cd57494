// The setting keys, their defaults, the record of settings in force, and the conversions
// between a settings file and a record.
#pragma once

#include "settings/AtomicFileWriter.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Room of a SettingsTable; the sort's capacity for setting lines.
inline constexpr int kSettingsTableCapacity = 1024;
inline constexpr int kSettingKeyCount = 29;
inline constexpr int kFunctionKeyCount = 10;

// One key of the settings file with its default value, e.g. {"COM_BPS", "9600"}.
struct SettingKeyDefault {
    std::string_view key;
    std::string_view value;
};

// The 29 keys with their defaults, in the order FillDefaultSettings writes them (before sorting).
extern const std::array<SettingKeyDefault, kSettingKeyCount> kSettingDefaults;

// A plain value type: every field holds the value part of its key (the text after "=").
// A new record has all fields empty. Texts are UTF-8.
struct SettingsRecord {
    std::string AUTO_CLR;
    std::string COM_PORT;
    std::string PORT_SPEED;
    std::string R_TIMEOUT;
    std::string CHK_CMD;
    std::string INPUT_MAX;
    std::string START_DISP;
    std::string DELIMITER;
    std::string BK_COLOR;
    std::string COM_BITS;
    std::string COM_BPS;
    std::string COM_BUF;
    std::string COM_PARITY;
    std::string COM_STOP;
    std::string ENBL_NULL;
    std::string FUNC_KEY;
    std::string LINE_NUM;
    std::string MAIN_POS;
    std::array<std::string, kFunctionKeyCount> MEM;

    bool operator==(const SettingsRecord&) const = default;
};

// An ordered list of KEY=VALUE lines with room for kSettingsTableCapacity entries; entries past
// count are empty texts.
struct SettingsTable {
    std::vector<std::string> entries = std::vector<std::string>(kSettingsTableCapacity);
    int count = 0;
};

// Writes the 29 default lines into the table, sorted, and returns 29.
int FillDefaultSettings(SettingsTable& table);

// Drops empty entries among the first `count`, sorts the rest by code point (byte order of
// UTF-8) and updates count. Does nothing when count exceeds capacity.
void SortSettingLines(int capacity, std::span<std::string> entries, int& count);
inline void SortSettingLines(SettingsTable& table) {
    SortSettingLines(kSettingsTableCapacity, table.entries, table.count);
}

// The default settings as a record (the values of kSettingDefaults in their fields), for running
// on when no settings file can be written.
SettingsRecord DefaultSettingsRecord();

// The key text of a text field of the record, e.g. "BK_COLOR=" for &SettingsRecord::BK_COLOR;
// empty for a field that has none.
std::string_view SettingKeyOf(std::string SettingsRecord::*field);
// The key text of function key n (0 to 9), "MEM0=" to "MEM9="; empty for another n.
std::string_view FunctionKeyKeyOf(int n);

// ReadSettingValue, and false for an empty value when `required` is set.
bool LoadSettingValue(const std::string& path, std::string_view key, bool required,
                      std::string& out);

// 0 all keys loaded; 1 no such file (record unchanged); 2 a key failed (record restored).
int LoadSettingsRecord(const std::string& path, SettingsRecord& record);
// LoadSettingsRecord for the settings in force: a load that fails leaves the defaults in the
// record rather than what it held before (at start-up, nothing at all).
int LoadSettingsRecordOrDefaults(const std::string& path, SettingsRecord& record);

// Writes every record key as UpdateSettingKey would, in one rewrite; ok when no key failed, and
// the rewrite's error when the file could not be written.
WriteResult SaveSettingsRecord(const std::string& path, const SettingsRecord& record);
