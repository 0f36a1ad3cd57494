// A fresh temporary folder per test, removed with everything in it at the end, and the byte-exact
// file helpers the tests fill it with.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The path of `name` inside the folder.
    std::string file(const std::filesystem::path& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes the bytes exactly as given, creating missing parent folders.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
