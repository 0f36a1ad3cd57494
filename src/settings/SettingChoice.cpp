/*
 * Stores a chosen value first in CurrentSettings and then in the file at SettingsFilePath, so a
 * choice stays in force in memory even when the file write fails. The single setters share one
 * path that rewrites one key line, while the table setter batches its keys into one rewrite. A
 * failure without an errno is explained afterwards by reading the file again.
 */
#include "settings/SettingChoice.h"

#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"

#include <cstring>
#include <filesystem>

namespace {

// Why a key's update was not written: the file could not be read or rewritten (a system cause),
// its line is missing, or the file could not take the value.
ChoiceResult WhyNotWritten(std::string_view key, std::string_view value, int cause) {
    // Cause 0 means the update itself refused the key, so the possible refusals are tested in
    // turn: no such line, then a line feed in the value. What remains is the size limit.
    if (cause == 0) {
        std::string current;
        if (!ReadSettingValue(SettingsFilePath, key, current)) {
            return {ChoiceWrite::KeyMissing, {}};
        }
        if (value.find('\n') != std::string_view::npos) {
            return {ChoiceWrite::WriteFailed, "a value is one line"};
        }
    }
    return {ChoiceWrite::WriteFailed,
            cause != 0 ? std::strerror(cause) : "the file would grow too large", cause};
}

bool SettingsFileExists() {
    std::error_code error;
    return std::filesystem::exists(SettingsFilePath, error);
}

// Rewrites the key's line and tells apart the two ways it can fail.
ChoiceResult WriteChoice(std::string_view key, std::string_view value) {
    // UpdateSettingKey reports success for a missing file, so without this test the choice would
    // count as Written.
    if (!SettingsFileExists()) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    const WriteResult written = UpdateSettingKey(SettingsFilePath, key, value);
    if (written) {
        return {};
    }
    return WhyNotWritten(key, value, written.error);
}

} // namespace

ChoiceResult SetChoice(std::string SettingsRecord::*field, std::string_view value) {
    const std::string_view key = SettingKeyOf(field);
    if (key.empty()) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    CurrentSettings.*field = std::string(value);
    return WriteChoice(key, value);
}

ChoiceResult SetFunctionKeyChoice(int n, std::string_view value) {
    // Keeps n within MEM before it becomes an unsigned index.
    if (n < 0 || n >= kFunctionKeyCount) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    CurrentSettings.MEM[static_cast<std::size_t>(n)] = std::string(value);
    return WriteChoice(FunctionKeyKeyOf(n), value);
}

std::array<ChoiceResult, kFunctionKeyCount>
SetFunctionKeyChoices(const std::array<std::string, kFunctionKeyCount>& values) {
    std::array<ChoiceResult, kFunctionKeyCount> results;
    CurrentSettings.MEM = values;
    if (!SettingsFileExists()) {
        results.fill({ChoiceWrite::KeyMissing, {}});
        return results;
    }
    std::array<SettingKeyUpdate, kFunctionKeyCount> updates;
    for (int n = 0; n < kFunctionKeyCount; ++n) {
        updates[static_cast<std::size_t>(n)] = {FunctionKeyKeyOf(n),
                                                values[static_cast<std::size_t>(n)]};
    }
    const int cause = UpdateSettingKeys(SettingsFilePath, updates).error;
    for (std::size_t n = 0; n < updates.size(); ++n) {
        // A failed rewrite clears written on every key, so all ten get the same errno. With cause
        // 0 keys fail singly: a line feed in values[3] leaves only MEM3 refused, and the other
        // results keep their default, Written.
        if (!updates[n].written) {
            results[n] = WhyNotWritten(updates[n].key, updates[n].value, cause);
        }
    }
    return results;
}
