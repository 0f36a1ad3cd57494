#include "settings/AtomicFileWriter.h"

#include "settings/FileBytes.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Same bound as the kernel's own limit on nested links.
constexpr int kMaxLinkHops = 40;

// Whether the kernel's protected_symlinks rule lets this user follow `link`: a link in a sticky
// folder that others may write is followed only when it belongs to this user or to the folder's
// owner. Resolving the chain here bypasses the kernel's own check (the link is never opened),
// so another user's link planted in /tmp must not make a save replace the file it names.
bool MayFollowLink(const fs::path& link) {
    struct stat linkInfo {};
    struct stat folderInfo {};
    fs::path folder = link.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (::lstat(link.c_str(), &linkInfo) != 0 || ::stat(folder.c_str(), &folderInfo) != 0) {
        return false;
    }
    const bool shared = (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid;
}

// Follows a chain of symbolic links to the path of the file that is finally written; the last
// target need not exist yet (a dangling link gets its file created). errno says why it fails:
// ELOOP for too many links, EACCES for a link the kernel would not follow.
bool ResolveLinkChain(const std::string& path, fs::path& target) {
    fs::path current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            target = current;
            return true;
        }
        if (!MayFollowLink(current)) {
            errno = EACCES;
            return false;
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            errno = ELOOP;
            return false;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    errno = ELOOP;
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Creates a new, empty temporary file in `folder`; a short fixed-length name so that it fits
// wherever the target's own name fits.
int CreateTemporaryFile(const fs::path& folder, unsigned mode, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ticks = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        char name[64];
        std::snprintf(name, sizeof name, ".vexal-%d-%u-%llx.tmp", static_cast<int>(::getpid()),
                      counter.fetch_add(1), ticks & 0xFFFFFFull);
        tempPath = (folder / name).string();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

constexpr std::string_view kTemporaryPrefix = ".vexal-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// The pid in a temporary file name ".vexal-<pid>-<n>-<ticks>.tmp"; 0 when the name is not one.
pid_t WriterOfTemporaryFile(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return 0;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    long long pid = 0;
    std::size_t digits = 0;
    while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9') {
        pid = pid * 10 + (name[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= name.size() || name[digits] != '-' || pid <= 0 ||
        pid > std::numeric_limits<pid_t>::max()) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// Overwrites the file in place, for a target the user may write in a folder where no temporary
// file can be made. The bytes go over the old ones before the file is cut to their length, so a
// full disk is met (and reported) before the old content is lost wherever it can be.
bool WriteInPlace(const fs::path& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 &&
              ::fsync(fd) == 0;
    const int cause = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        errno = cause;
    }
    return ok;
}

bool ProcessIsRunning(pid_t pid) {
    // EPERM: it runs, under another user.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Flushes the folder entry of the rename; a failure here does not undo the completed replace.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The steps of WriteFileAtomically; errno tells the cause when false.
bool ReplaceFile(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    fs::path target;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!ResolveLinkChain(path, target)) {
        return false;
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // A directory, device or pipe in place of the file is left alone.
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return false; // a file the user made read-only stays as it is
    }
    if (!exists && errno != ENOENT) {
        return false;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }

    // The content of an existing file is readable by nobody else while it is being written; it
    // gets the old file's permissions before it takes the old file's place.
    std::string tempPath;
    const int fd = CreateTemporaryFile(folder, exists ? 0600 : newFileMode, tempPath);
    if (fd < 0) {
        // A file the user may write in a folder the user may not: written in place.
        const bool folderClosed = errno == EACCES || errno == EPERM;
        return exists && folderClosed && WriteInPlace(target, bytes);
    }
    // errno keeps the cause of the first step that failed.
    bool ok = WriteAll(fd, bytes);
    if (ok && exists) {
        // The replacement keeps the old file's permissions and, where allowed, its owner.
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
        if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
            [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    const int writeCause = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok) {
        errno = writeCause;
    }
    ok = closed && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int cause = errno;
        ::unlink(tempPath.c_str());
        errno = cause;
        return false;
    }
    SyncFolder(folder);
    // Writers killed before their rename left their files here; this save cleans them up.
    RemoveStaleTemporaryFiles(folder.string());
    return true;
}

} // namespace

bool ResolveFollowableLinks(const std::string& path, std::string& target) {
    fs::path resolved;
    if (!ResolveLinkChain(path, resolved)) {
        return false;
    }
    target = resolved.string();
    return true;
}

WriteResult WriteFileAtomically(const std::string& path, std::string_view bytes,
                                unsigned newFileMode) {
    if (ReplaceFile(path, bytes, newFileMode)) {
        return {};
    }
    // Taken at once, before any other call can overwrite it; a step that failed without a
    // system error of its own still reports a failure.
    const int cause = errno != 0 ? errno : EIO;
    errno = cause;
    return {false, cause};
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    int removed = 0;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const pid_t writer = WriterOfTemporaryFile(name);
        if (writer == 0 || writer == ::getpid() || ProcessIsRunning(writer)) {
            continue;
        }
        // Only the user's own files: in a shared folder another user's file is none of ours.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && ::unlink(it->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

WriteResult CopyFileAtomically(const std::string& from, const std::string& to,
                               unsigned newFileMode) {
    std::string bytes;
    int cause = 0;
    if (ReadFileBytes(from, bytes, kNoFileSizeLimit, &cause) != FileReadStatus::Ok) {
        errno = cause != 0 ? cause : ENOENT;
        return {false, errno};
    }
    // A copy onto itself must not rewrite (or, through a failure, lose) the one file there is.
    std::error_code error;
    if (fs::equivalent(from, to, error)) {
        return {};
    }
    return WriteFileAtomically(to, bytes, newFileMode);
}
