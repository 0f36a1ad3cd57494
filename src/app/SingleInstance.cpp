/*
 * Holds an flock through a descriptor kept in a process-wide variable, so the kernel drops it at
 * exit, even after a crash.
 */
#include "app/SingleInstance.h"

#include "exchange/RuntimeFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Kept open on purpose: closing it would release the lock.
int HeldLockFd = -1;
} // namespace

int TryInstanceLock(const std::string& folder, bool& held) {
    held = false;
    if (folder.empty()) {
        return -1;
    }
    const std::string path = folder + "/Vexal.exe.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno; EWOULDBLOCK alone means another holder.
        held = errno == EWOULDBLOCK;
        close(fd);
        return -1;
    }
    return fd;
}

InstanceLock AcquireSingleInstanceLock(const std::string& folder) {
    // An flock belongs to one opening of the file, so a second attempt here would meet this
    // process's own lock.
    if (HeldLockFd >= 0) {
        return InstanceLock::Acquired;
    }
    bool held = false;
    const int fd = TryInstanceLock(folder.empty() ? LockFolderPath() : folder, held);
    if (fd < 0) {
        return held ? InstanceLock::AlreadyHeld : InstanceLock::CannotCreate;
    }
    HeldLockFd = fd;
    return InstanceLock::Acquired;
}
