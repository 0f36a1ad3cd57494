/*
 * Reads the monitor's settings from a JSON object and writes them back. Loading starts from the
 * struct's defaults and lets Take replace them field by field, so one unusable value costs only
 * that field. Saving builds the whole text anew, so keys unknown to this code are dropped. The key
 * names in LoadMonitorSettings and MonitorSettingsText must stay the same, or a setting is lost
 * between runs.
 */
#include "monitor/core/MonitorSettings.h"

#include "settings/FileBytes.h"
#include "settings/SettingsFolder.h"

#include <nlohmann/json.hpp>

#include <cerrno>

namespace {

constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// A missing key or a value of the wrong type leaves the field as it was: a "poll_period_ms" of
// 250.5 is not an integer, so the default 100 stays.
template <typename T> void Take(const nlohmann::json& object, const char* name, T& field) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        if (found->is_string()) {
            field = found->get<std::string>();
        }
    } else if constexpr (std::is_same_v<T, std::vector<int>>) {
        if (found->is_array()) {
            // The file's list replaces the old one, and items that are not integers are skipped:
            // [1, "x", 3] gives 1 and 3.
            field.clear();
            for (const auto& item : *found) {
                if (item.is_number_integer()) {
                    field.push_back(item.get<int>());
                }
            }
        }
    } else {
        if (found->is_number_integer()) {
            field = found->get<T>();
        }
    }
}

} // namespace

std::string MonitorSettingsPath() {
    const std::string folder = SettingsFolderPath();
    return folder.empty() ? std::string() : folder + kMonitorSettingsName;
}

MonitorSettings LoadMonitorSettings(const std::string& path, std::string& note) {
    MonitorSettings settings;
    std::string bytes;
    int error = 0;
    const FileReadStatus read = ReadFileBytes(path, bytes, kMaxSettingsBytes, &error);
    // Only a file that does not exist is passed over silently; any other failure to read sets the
    // note.
    if (read == FileReadStatus::NoFile && error == ENOENT) {
        return settings;
    }
    if (read != FileReadStatus::Ok) {
        note = path + " cannot be read: the monitor starts with its defaults";
        return settings;
    }
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object
    // either, so the one check below covers both cases.
    const nlohmann::json object = nlohmann::json::parse(bytes, nullptr, false);
    if (!object.is_object()) {
        note = path + " is not a JSON object: the monitor starts with its defaults";
        return settings;
    }
    Take(object, "source", settings.source);
    Take(object, "port", settings.port);
    Take(object, "file", settings.file);
    Take(object, "poll_command", settings.pollCommand);
    Take(object, "poll_period_ms", settings.pollPeriodMs);
    Take(object, "poll_count", settings.pollCount);
    Take(object, "poll_duration_ms", settings.pollDurationMs);
    Take(object, "value_expression", settings.valueExpression);
    Take(object, "hidden_columns", settings.hiddenColumns);
    Take(object, "geometry", settings.geometry);
    Take(object, "layout", settings.layout);
    return settings;
}

std::string MonitorSettingsText(const MonitorSettings& settings) {
    nlohmann::ordered_json object;
    object["source"] = settings.source;
    object["port"] = settings.port;
    object["file"] = settings.file;
    object["poll_command"] = settings.pollCommand;
    object["poll_period_ms"] = settings.pollPeriodMs;
    object["poll_count"] = settings.pollCount;
    object["poll_duration_ms"] = settings.pollDurationMs;
    object["value_expression"] = settings.valueExpression;
    object["hidden_columns"] = settings.hiddenColumns;
    object["geometry"] = settings.geometry;
    object["layout"] = settings.layout;
    // The replace handler keeps dump from throwing when a string, such as a file name, is not
    // valid UTF-8.
    return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

WriteResult SaveMonitorSettings(const std::string& path, const MonitorSettings& settings) {
    if (path.empty()) {
        return {false, ENOENT};
    }
    // Keeps the final slash. The folder has to exist before the file is written, and it is created
    // for its owner alone (0700).
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (const int error = CreateFolderChain(folder, 0700); error != 0) {
        return {false, error};
    }
    return WriteFileAtomically(path, MonitorSettingsText(settings), kPrivateFileMode);
}
