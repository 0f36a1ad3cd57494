/*
 * Appends batches of text to a file through one descriptor that the object owns from Open to its
 * destruction.
 */
#include "monitor/core/RecordLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

RecordLog::~RecordLog() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool RecordLog::Open(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        error = "cannot open the log " + path + ": " + std::strerror(errno);
        return false;
    }
    // The old log is closed only once the new one is open, so a failed Open keeps it.
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
    path_ = path;
    return true;
}

bool RecordLog::Append(std::string_view lines, std::string& error) {
    for (;;) {
        const ssize_t n = write(fd_, lines.data(), lines.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == static_cast<ssize_t>(lines.size())) {
            return true;
        }
        // A short write sets no errno, so it is reported as a full disk.
        error = "the log " + path_ + " cannot be written: " + std::strerror(n < 0 ? errno : ENOSPC);
        return false;
    }
}
