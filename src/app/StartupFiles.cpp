#include "app/StartupFiles.h"

#include "settings/AtomicFileWriter.h"
#include "settings/SettingsStore.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {
constexpr std::uintmax_t kConfigFileLimit = 102400;
constexpr std::uintmax_t kInitialFileLimit = 16384;

struct RecordField {
    std::string_view key;
    std::string SettingsRecord::*field;
};

// The record's fields by key; MARK_COLOR has no field and the function keys are filled apart.
constexpr RecordField kRecordFields[] = {
    {"AUTO_CLR", &SettingsRecord::AUTO_CLR},     {"COM_PORT", &SettingsRecord::COM_PORT},
    {"PORT_SPEED", &SettingsRecord::PORT_SPEED}, {"R_TIMEOUT", &SettingsRecord::R_TIMEOUT},
    {"CHK_CMD", &SettingsRecord::CHK_CMD},       {"INPUT_MAX", &SettingsRecord::INPUT_MAX},
    {"START_DISP", &SettingsRecord::START_DISP}, {"DELIMITER", &SettingsRecord::DELIMITER},
    {"BK_COLOR", &SettingsRecord::BK_COLOR},     {"COM_BITS", &SettingsRecord::COM_BITS},
    {"COM_BPS", &SettingsRecord::COM_BPS},       {"COM_BUF", &SettingsRecord::COM_BUF},
    {"COM_PARITY", &SettingsRecord::COM_PARITY}, {"COM_STOP", &SettingsRecord::COM_STOP},
    {"ENBL_NULL", &SettingsRecord::ENBL_NULL},   {"FUNC_KEY", &SettingsRecord::FUNC_KEY},
    {"LINE_NUM", &SettingsRecord::LINE_NUM},     {"MAIN_POS", &SettingsRecord::MAIN_POS},
};
} // namespace

int PrecheckConfigFile(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
        return -1;
    }
    // The whole size counts, so a huge file is refused before anything reads it.
    const std::uintmax_t size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    if (!ec && size > kConfigFileLimit) {
        return 3;
    }
    std::string text;
    if (fs::is_regular_file(path, ec)) {
        ReadTextFile(path, text);
    }
    if (text.find(".BEGIN") != std::string::npos && text.find(".END") != std::string::npos) {
        return 0;
    }
    return 4;
}

void TidyInitialSettingsFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return;
    }
    if (fs::file_size(path, ec) > kInitialFileLimit && !ec) {
        fs::remove(path, ec);
        return;
    }
    std::string text;
    if (ReadTextFile(path, text) && text.starts_with("STARTUP_STATE")) {
        fs::remove(path, ec);
    }
}

SettingsRecord DefaultSettingsRecord() {
    SettingsRecord record;
    for (const SettingKeyDefault& entry : kSettingDefaults) {
        for (const RecordField& field : kRecordFields) {
            if (field.key == entry.key) {
                record.*field.field = std::string(entry.value);
            }
        }
        // MEM0 .. MEM9
        if (entry.key.size() == 4 && entry.key.starts_with("MEM")) {
            const int index = entry.key[3] - '0';
            if (index >= 0 && index < kFunctionKeyCount) {
                record.MEM[index] = std::string(entry.value);
            }
        }
    }
    return record;
}

bool CopySettingsFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) {
        return false;
    }
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return false;
    }
    return WriteFileAtomically(to, bytes);
}
