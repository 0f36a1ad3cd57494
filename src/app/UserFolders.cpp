#include "app/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

bool CreateSettingsFolder(const std::string& folder, std::string& reason) {
    reason.clear();
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return true;
    }
    // Every folder made here is for the user alone (the function-key commands and the port
    // table are nobody else's business); folders that are there keep their mode.
    const int cause = CreateFolderChain(folder, 0700);
    if (cause == 0) {
        return true;
    }
    reason = cause == ENOTDIR ? std::string("a file stands where the folder should be")
                              : std::string(std::strerror(cause));
    return false;
}

std::string DescribeWriteProblem(const std::string& filePath) {
    const fs::path file(filePath);
    const fs::path folder = file.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // Name the nearest part of the path that stands in the way.
        fs::path existing = folder;
        while (!existing.empty() && existing != existing.root_path() && !fs::exists(existing, ec)) {
            existing = existing.parent_path();
        }
        if (!fs::is_directory(existing, ec)) {
            return existing.string() + " is a file, not a folder";
        }
        if (access(existing.c_str(), W_OK) != 0) {
            return "cannot create a folder in " + existing.string() + ": " + std::strerror(errno);
        }
        return "the folder " + folder.string() + " does not exist";
    }
    if (access(folder.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    if (fs::is_directory(file, ec)) {
        return "a folder stands in its place";
    }
    if (fs::exists(file, ec) && access(file.c_str(), W_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}
