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
    fs::create_directories(folder, ec);
    if (fs::is_directory(folder)) {
        return true;
    }
    reason = ec ? ec.message() : std::string("a file stands where the folder should be");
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

std::string LockFolderPath() {
    const std::string runtime = AbsoluteEnvPath("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (!runtime.empty() && fs::is_directory(runtime, ec)) {
        return runtime;
    }
    const std::string folder = "/tmp/vexal-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Someone else may have made the name first: trust it only when it is our own private folder.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}
