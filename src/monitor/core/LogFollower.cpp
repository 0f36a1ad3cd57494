/*
 * Reads a file in pieces, cuts it into lines and keeps track of which file the path names. Open
 * sets up inotify and calls Reopen, which ReadNew calls again when another file has taken the
 * path. ReadNew goes on from offset_ and keeps an unfinished line in pending_ between calls; both
 * are reset together whenever reading starts over.
 */
#include "monitor/core/LogFollower.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kChunk = 1 << 20;

std::string Reason(const std::string& path, int error) {
    return "cannot read " + path + ": " + std::strerror(error);
}

} // namespace

LogFollower::~LogFollower() {
    Close();
}

void LogFollower::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (inotifyFd_ >= 0) {
        // Closing the inotify descriptor also removes its watches, so they only need to be
        // forgotten.
        close(inotifyFd_);
        inotifyFd_ = -1;
    }
    fileWatch_ = folderWatch_ = -1;
    offset_ = 0;
    pending_.clear();
}

bool LogFollower::Open(const std::string& path, std::string& error) {
    Close();
    path_ = path;
    // Non-blocking, because DrainNotices reads until nothing is left and would otherwise hang
    // there.
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) {
        error = Reason(path, errno);
        return false;
    }
    // The folder tells when another file takes the name (a rotation, an editor's save).
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    folderWatch_ =
        inotify_add_watch(inotifyFd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    if (!Reopen(error)) {
        Close();
        return false;
    }
    return true;
}

// The new file is opened and checked before the old one is let go, so a failure leaves the old
// file, its offset and its torn line in place.
bool LogFollower::Reopen(std::string& error) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the check for a regular
    // file then refuses it.
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = Reason(path_, errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Opening a directory for reading succeeds, so its error is set by hand. The cause is
        // taken before close, which may change errno.
        const int cause = S_ISDIR(info.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
        close(fd);
        error = Reason(path_, cause);
        return false;
    }
    if (fd_ >= 0) {
        close(fd_);
    }
    if (fileWatch_ >= 0) {
        inotify_rm_watch(inotifyFd_, fileWatch_);
    }
    fd_ = fd;
    inode_ = info.st_ino;
    device_ = info.st_dev;
    offset_ = 0;
    pending_.clear();
    fileWatch_ =
        inotify_add_watch(inotifyFd_, path_.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE);
    return true;
}

void LogFollower::DrainNotices() {
    alignas(inotify_event) char buffer[4096];
    while (read(inotifyFd_, buffer, sizeof buffer) > 0) {
    }
}

LogFollower::Step LogFollower::ReadNew(const std::function<void(std::string_view)>& sink,
                                       std::size_t maxBytes, std::string& error) {
    if (fd_ < 0) {
        error = "no log is open";
        return Step::Failed;
    }
    // Drained before reading: a write that comes later makes the descriptor readable again, while
    // draining afterwards could swallow its notice.
    DrainNotices();
    struct stat named {};
    // Inode and device together identify the file. When the name is gone for a moment, stat fails
    // and the open file is read on.
    if (stat(path_.c_str(), &named) == 0 && (named.st_ino != inode_ || named.st_dev != device_)) {
        // Another file has the name now: what is left of the old one was read already.
        if (!Reopen(error)) {
            return Step::Failed;
        }
        return Step::Restarted;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        error = Reason(path_, errno);
        return Step::Failed;
    }
    if (info.st_size < offset_) {
        offset_ = 0;
        pending_.clear();
        return Step::Restarted;
    }
    std::vector<char> buffer(std::min(maxBytes, kChunk));
    std::size_t taken = 0;
    while (taken < maxBytes) {
        // pread goes by offset_ alone, so setting that to 0 is enough to start again. With
        // maxBytes at 1.5 MiB the first read asks for 1 MiB and, if filled, the second for the
        // other half.
        const ssize_t n =
            pread(fd_, buffer.data(), std::min(buffer.size(), maxBytes - taken), offset_);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = Reason(path_, errno);
            return Step::Failed;
        }
        if (n == 0) {
            return Step::Done;
        }
        offset_ += n;
        taken += static_cast<std::size_t>(n);
        std::string_view data(buffer.data(), static_cast<std::size_t>(n));
        for (;;) {
            // With "ab" pending, the data "c\nd" hands "abc" to the sink and leaves "d" pending.
            // The sink's view points into a buffer that is reused, so it must copy what it keeps.
            const std::size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                pending_.append(data);
                break;
            }
            if (pending_.empty()) {
                sink(data.substr(0, end));
            } else {
                pending_.append(data.substr(0, end));
                sink(pending_);
                pending_.clear();
            }
            data.remove_prefix(end + 1);
        }
    }
    // Also reached when the file ends exactly at maxBytes; the next call then reads nothing and
    // returns Done.
    return Step::More;
}
