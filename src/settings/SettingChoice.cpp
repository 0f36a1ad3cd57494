#include "settings/SettingChoice.h"

#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Rewrites the key's line and tells apart the two ways it can fail.
ChoiceResult WriteChoice(std::string_view key, std::string_view value) {
    const std::string& path = SettingsFilePath;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    errno = 0;
    if (UpdateSettingKey(path, key, value)) {
        return {};
    }
    const int cause = errno;
    std::string current;
    if (!ReadSettingValue(path, key, current)) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    if (value.find('\n') != std::string_view::npos) {
        return {ChoiceWrite::WriteFailed, "a value is one line"};
    }
    return {ChoiceWrite::WriteFailed,
            cause != 0 ? std::strerror(cause) : "the file would grow too large"};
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
    if (n < 0 || n >= kFunctionKeyCount) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    CurrentSettings.MEM[static_cast<std::size_t>(n)] = std::string(value);
    return WriteChoice(FunctionKeyKeyOf(n), value);
}
