/*
 * Opens a path, checks through the open descriptor that it is a regular file, then appends chunks
 * to the caller's string until end of file, a read error or the size limit. A failure at any step
 * leaves that string empty, so no caller sees part of a file.
 */
#include "settings/FileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileReadStatus ReadFileBytes(const std::string& path, std::string& bytes, std::size_t maxBytes,
                             int* error) {
    int ignored = 0;
    int& cause = error != nullptr ? *error : ignored;
    cause = 0;
    bytes.clear();
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before fstat could
    // refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        cause = errno;
        return FileReadStatus::NoFile;
    }
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        cause = statted ? 0 : errno;
        ::close(fd);
        return FileReadStatus::NoFile;
    }
    FileReadStatus status = FileReadStatus::Ok;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            cause = errno;
            status = FileReadStatus::NoFile;
            break;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > maxBytes) {
            status = FileReadStatus::TooLarge;
            break;
        }
    }
    ::close(fd);
    if (status != FileReadStatus::Ok) {
        bytes.clear();
    }
    return status;
}
