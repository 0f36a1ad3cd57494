// A fresh temporary folder per test, removed afterwards, and small file helpers.
#pragma once

#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes bytes exactly as given.
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// A settings file as the program writes it: BOM, version line, markers, CR LF; `lines` are the
// KEY=VALUE lines in order.
std::string SettingsFileBytes(const std::string& lines);
// The default lines with one key's value replaced (or the key dropped when value is "<drop>").
std::string DefaultLinesWith(const std::string& key, const std::string& value);
