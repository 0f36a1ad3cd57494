#include "TestFolders.h"

#include "settings/SettingsRecord.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexal-app-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string SettingsFileBytes(const std::string& lines) {
    std::string text = "\xEF\xBB\xBF.VER=Vexal  (Ver. 1.00)\r\n.BEGIN\r\n";
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        text += line + "\r\n";
    }
    return text + ".END\r\n";
}

std::string DefaultLinesWith(const std::string& key, const std::string& value) {
    // The defaults in file order (sorted), MARK_COLOR included.
    SettingsTable table;
    const int count = FillDefaultSettings(table);
    std::string lines;
    for (int i = 0; i < count; ++i) {
        const std::string& line = table.entries[i];
        if (line.starts_with(key + "=")) {
            if (value != "<drop>") {
                lines += key + "=" + value + "\n";
            }
        } else {
            lines += line + "\n";
        }
    }
    return lines;
}
