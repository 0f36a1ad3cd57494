#include "app/StartupFiles.h"

#include "settings/AtomicFileWriter.h"
#include "settings/SettingsStore.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {
constexpr std::uintmax_t kConfigFileLimit = 102400;
constexpr std::uintmax_t kInitialFileLimit = 16384;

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

bool CopySettingsFile(const std::string& from, const std::string& to) {
    // Opening the working copy itself as a configuration file leaves it as it is.
    return CopyFileAtomically(from, to, kPrivateFileMode).ok;
}
