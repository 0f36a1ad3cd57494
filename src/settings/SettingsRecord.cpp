/*
 * Maps the settings record to "KEY=value" lines and back through tables that pair each key text
 * with a pointer to its field. Loading, saving and building defaults all loop over these tables
 * and then over the ten function keys. A load fills the caller's record directly and restores a
 * copy if any key fails; a save gathers every field into one update of the file. A new text field
 * therefore needs an entry in the defaults, the load order and the save order alike.
 */
#include "settings/SettingsRecord.h"

#include "settings/SettingsStore.h"

#include <algorithm>
#include <sys/stat.h>

// Keys stand here without the '=' that the other tables carry. MARK_COLOR appears only in this
// table: it gets a default line, but the record's load and save loops do not handle it.
const std::array<SettingKeyDefault, kSettingKeyCount> kSettingDefaults = {{
    {"AUTO_CLR", "OFF"},     {"BK_COLOR", "NAVY"},    {"COM_PORT", "NONE"},
    {"CHK_CMD", "id"},       {"DELIMITER", "CR"},     {"COM_BITS", "8"},
    {"COM_BPS", "9600"},     {"COM_BUF", "1K"},       {"COM_PARITY", "None"},
    {"COM_STOP", "1"},       {"ENBL_NULL", "OFF"},    {"FUNC_KEY", "ON"},
    {"INPUT_MAX", "N"},      {"LINE_NUM", "OFF"},     {"MAIN_POS", "TL"},
    {"MARK_COLOR", "WHITE"}, {"MEM0", "function-1"},  {"MEM1", "function-2"},
    {"MEM2", "function-3"},  {"MEM3", "function-4"},  {"MEM4", "function-5"},
    {"MEM5", "function-6"},  {"MEM6", "function-7"},  {"MEM7", "function-8"},
    {"MEM8", "function-9"},  {"MEM9", "function-10"}, {"PORT_SPEED", "HIGH"},
    {"R_TIMEOUT", "ON"},     {"START_DISP", "ON"},
}};

namespace {

// One text field of the record with the key text that is searched for in a file.
struct RecordField {
    // Includes the closing '=', which DefaultValueOf relies on.
    std::string_view key;
    std::string SettingsRecord::*field;
};

// Order in which a file is loaded into a record; every one of these keys needs a value.
constexpr std::array<RecordField, 18> kLoadOrder = {{
    {"AUTO_CLR=", &SettingsRecord::AUTO_CLR},
    {"COM_PORT=", &SettingsRecord::COM_PORT},
    {"CHK_CMD=", &SettingsRecord::CHK_CMD},
    {"DELIMITER=", &SettingsRecord::DELIMITER},
    {"COM_BITS=", &SettingsRecord::COM_BITS},
    {"COM_BPS=", &SettingsRecord::COM_BPS},
    {"COM_BUF=", &SettingsRecord::COM_BUF},
    {"COM_PARITY=", &SettingsRecord::COM_PARITY},
    {"COM_STOP=", &SettingsRecord::COM_STOP},
    {"ENBL_NULL=", &SettingsRecord::ENBL_NULL},
    {"FUNC_KEY=", &SettingsRecord::FUNC_KEY},
    {"INPUT_MAX=", &SettingsRecord::INPUT_MAX},
    {"BK_COLOR=", &SettingsRecord::BK_COLOR},
    {"LINE_NUM=", &SettingsRecord::LINE_NUM},
    {"START_DISP=", &SettingsRecord::START_DISP},
    {"PORT_SPEED=", &SettingsRecord::PORT_SPEED},
    {"R_TIMEOUT=", &SettingsRecord::R_TIMEOUT},
    {"MAIN_POS=", &SettingsRecord::MAIN_POS},
}};

// Order in which a record is saved key by key.
constexpr std::array<RecordField, 18> kSaveOrder = {{
    {"COM_BITS=", &SettingsRecord::COM_BITS},
    {"COM_BPS=", &SettingsRecord::COM_BPS},
    {"COM_BUF=", &SettingsRecord::COM_BUF},
    {"COM_PARITY=", &SettingsRecord::COM_PARITY},
    {"COM_STOP=", &SettingsRecord::COM_STOP},
    {"AUTO_CLR=", &SettingsRecord::AUTO_CLR},
    {"COM_PORT=", &SettingsRecord::COM_PORT},
    {"ENBL_NULL=", &SettingsRecord::ENBL_NULL},
    {"FUNC_KEY=", &SettingsRecord::FUNC_KEY},
    {"INPUT_MAX=", &SettingsRecord::INPUT_MAX},
    {"BK_COLOR=", &SettingsRecord::BK_COLOR},
    {"CHK_CMD=", &SettingsRecord::CHK_CMD},
    {"DELIMITER=", &SettingsRecord::DELIMITER},
    {"LINE_NUM=", &SettingsRecord::LINE_NUM},
    {"MAIN_POS=", &SettingsRecord::MAIN_POS},
    {"START_DISP=", &SettingsRecord::START_DISP},
    {"PORT_SPEED=", &SettingsRecord::PORT_SPEED},
    {"R_TIMEOUT=", &SettingsRecord::R_TIMEOUT},
}};

// The function keys follow the other fields in both orders; their values may be empty.
constexpr std::array<std::string_view, kFunctionKeyCount> kFunctionKeyKeys = {
    "MEM0=", "MEM1=", "MEM2=", "MEM3=", "MEM4=", "MEM5=", "MEM6=", "MEM7=", "MEM8=", "MEM9=",
};

// The default value of a key text such as "COM_BPS=".
std::string DefaultValueOf(std::string_view keyText) {
    // The length test makes the match exact, not just a prefix: "COM_BPS=" has 8 characters and
    // COM_BPS has 7, so 7 + 1 fits and "9600" is returned. An unknown key gives an empty string.
    for (const SettingKeyDefault& entry : kSettingDefaults) {
        if (keyText.size() == entry.key.size() + 1 && keyText.starts_with(entry.key) &&
            keyText.back() == '=') {
            return std::string(entry.value);
        }
    }
    return {};
}

// Follows links, so a link to a regular file counts, while a folder or device does not.
bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string_view SettingKeyOf(std::string SettingsRecord::*field) {
    // Finds plain text fields only. The function keys are elements of the MEM array, which no
    // pointer of this type can name; FunctionKeyKeyOf serves them.
    for (const RecordField& item : kLoadOrder) {
        if (item.field == field) {
            return item.key;
        }
    }
    return {};
}

std::string_view FunctionKeyKeyOf(int n) {
    if (n < 0 || n >= kFunctionKeyCount) {
        return {};
    }
    return kFunctionKeyKeys[static_cast<std::size_t>(n)];
}

int FillDefaultSettings(SettingsTable& table) {
    // Clears whatever the table held and sizes it to full capacity, so the slots after the
    // defaults are empty strings. The capacity must be at least kSettingKeyCount, or the indexing
    // below would run past the end.
    table.entries.assign(kSettingsTableCapacity, std::string());
    for (std::size_t i = 0; i < kSettingDefaults.size(); ++i) {
        table.entries[i] =
            std::string(kSettingDefaults[i].key) + "=" + std::string(kSettingDefaults[i].value);
    }
    table.count = kSettingKeyCount;
    SortSettingLines(table);
    return table.count;
}

void SortSettingLines(int capacity, std::span<std::string> entries, int& count) {
    // A count that does not fit the capacity or the span leaves the lines and the count untouched.
    if (count < 0 || count > capacity || static_cast<std::size_t>(count) > entries.size()) {
        return;
    }
    const auto used = entries.subspan(0, static_cast<std::size_t>(count));
    // Blank lines move behind the others and drop out of the count before sorting; otherwise they
    // would sort to the front. With count 4, the lines "b", "", "a", "" end as "a", "b", "", ""
    // and count 2.
    const auto kept = std::stable_partition(used.begin(), used.end(),
                                            [](const std::string& line) { return !line.empty(); });
    count = static_cast<int>(kept - used.begin());
    // std::string compares its bytes as unsigned values: UTF-8 byte order is code point order.
    std::sort(used.begin(), kept);
}

// An empty value fails only when required is true. The output string is handed straight to the
// reader, so a caller should not count on its old content after a failure.
bool LoadSettingValue(const std::string& path, std::string_view key, bool required,
                      std::string& out) {
    const bool found = ReadSettingValue(path, key, out);
    return found && !(required && out.empty());
}

int LoadSettingsRecord(const std::string& path, SettingsRecord& record) {
    // Taken before the loop because each value is read straight into the record; this copy is what
    // makes the rollback below possible.
    const SettingsRecord kept = record;
    if (!IsExistingFile(path)) {
        return 1;
    }
    int failures = 0;
    // A failure does not end the loop. Only whether the total is above zero matters: one bad key
    // rejects the whole file with result 2, while result 1 means there was no regular file.
    for (const RecordField& item : kLoadOrder) {
        if (!LoadSettingValue(path, item.key, true, record.*item.field)) {
            ++failures;
        }
    }
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        if (!LoadSettingValue(path, kFunctionKeyKeys[n], false, record.MEM[n])) {
            ++failures;
        }
    }
    if (failures > 0) {
        record = kept; // never leave a record half-loaded
        return 2;
    }
    return 0;
}

// The record is usable whatever the outcome. The code of the load is still returned, so the caller
// can tell defaults after a missing file (1) from defaults after an incomplete one (2).
int LoadSettingsRecordOrDefaults(const std::string& path, SettingsRecord& record) {
    const int result = LoadSettingsRecord(path, record);
    if (result != 0) {
        record = DefaultSettingsRecord();
    }
    return result;
}

WriteResult SaveSettingsRecord(const std::string& path, const SettingsRecord& record) {
    // Collects 28 updates, the 18 text fields in save order and then MEM0 to MEM9.
    std::vector<SettingKeyUpdate> updates;
    for (const RecordField& item : kSaveOrder) {
        updates.push_back({item.key, record.*item.field});
    }
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        updates.push_back({kFunctionKeyKeys[n], record.MEM[n]});
    }
    // One rewrite: a crash never leaves the file with a part of the record.
    const WriteResult result = UpdateSettingKeys(path, updates);
    // One key left unwritten turns the whole save into a failure, even if the rewrite itself
    // reported success. The error may then be 0, since a missing key line is no system error.
    for (const SettingKeyUpdate& update : updates) {
        if (!update.written) {
            return {false, result.error};
        }
    }
    return result;
}

SettingsRecord DefaultSettingsRecord() {
    SettingsRecord record;
    // Goes through the load table, so each field that a load requires also has its default here.
    // Function key n gets the default of MEMn: element 0 becomes "function-1".
    for (const RecordField& field : kLoadOrder) {
        record.*field.field = DefaultValueOf(field.key);
    }
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        record.MEM[static_cast<size_t>(n)] =
            DefaultValueOf(kFunctionKeyKeys[static_cast<size_t>(n)]);
    }
    return record;
}
