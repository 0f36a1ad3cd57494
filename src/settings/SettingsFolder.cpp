/*
 * Builds per-user folder paths from environment variables, falling back to the home folder. The
 * settings path is only computed, while the search for a runtime folder may create its candidates
 * and then accepts one solely on what lstat reports about it.
 */
#include "settings/SettingsFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string AbsoluteEnvPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

namespace {

std::string HomeFolder() {
    // HOME wins when it is absolute; an unset, empty or relative HOME leads to the password entry
    // of the real user id.
    std::string home = AbsoluteEnvPath("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

std::string WithoutTrailingSlashes(std::string path) {
    // The size test keeps the root: "/home/u//" becomes "/home/u", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// A folder of this user that nobody else may enter, reached without a link.
bool IsPrivateFolder(const std::string& folder) {
    // The path must carry no trailing slash, since lstat would then follow a link. The mode must
    // be exactly 0700, so a set-group-id bit is refused too.
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

std::string UserSuffix() {
    return std::to_string(::geteuid());
}

} // namespace

std::string SettingsFolderPath() {
    std::string base = AbsoluteEnvPath("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        base = WithoutTrailingSlashes(home) + "/.config";
    }
    return WithoutTrailingSlashes(base) + "/Vornik/Vexal/";
}

int CreateFolderChain(const std::string& folder, unsigned mode) {
    namespace fs = std::filesystem;
    fs::path made;
    int cause = 0;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        // "/a/b/" splits into "/", "a", "b" and an empty last part, so mkdir runs for /a and /a/b
        // only.
        if (part.empty() || made == made.root_path()) {
            continue;
        }
        if (::mkdir(made.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            cause = errno;
            break;
        }
    }
    std::error_code error;
    // The final state decides, not the mkdir calls: an earlier error is dropped when the folder is
    // there after all. A plain file as the last part gave EEXIST, leaving cause at 0, hence
    // ENOTDIR.
    if (fs::is_directory(folder, error)) {
        return 0;
    }
    return cause != 0 ? cause : ENOTDIR;
}

RuntimeFolderPlaces DefaultRuntimeFolderPlaces() {
    RuntimeFolderPlaces places;
    places.runtimeDir = WithoutTrailingSlashes(AbsoluteEnvPath("XDG_RUNTIME_DIR"));
    places.tmpFolder = "/tmp/vexal-" + UserSuffix();
    std::string cache = AbsoluteEnvPath("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = HomeFolder();
        if (!home.empty()) {
            cache = WithoutTrailingSlashes(home) + "/.cache";
        }
    }
    if (!cache.empty()) {
        places.cacheFolder = WithoutTrailingSlashes(cache) + "/vexal-" + UserSuffix();
    }
    return places;
}

std::string RuntimeFolderPath(const RuntimeFolderPlaces& places) {
    if (!places.runtimeDir.empty() && IsPrivateFolder(places.runtimeDir)) {
        return places.runtimeDir;
    }
    for (const std::string* folder : {&places.tmpFolder, &places.cacheFolder}) {
        if (folder->empty()) {
            continue;
        }
        // A folder made here gets 0700 at once; one that is there is never changed, only
        // checked: another user may have made it.
        CreateFolderChain(*folder, 0700);
        // The result of the creation is not needed, because this check covers a failed mkdir as
        // well as a folder with the wrong owner or mode.
        if (IsPrivateFolder(*folder)) {
            return *folder;
        }
    }
    return {};
}
