// One instance per user: an exclusive flock on "Vexal.exe.lock", held until the process ends.
#pragma once

#include <string>

enum class InstanceLock {
    Acquired,     // this process is the one instance
    AlreadyHeld,  // another process holds the lock
    CannotCreate, // no lock file could be made
};

// Takes the lock in folder (LockFolderPath() when empty). The lock file stays open for the life
// of the process; a second call in the same process reports Acquired again.
InstanceLock AcquireSingleInstanceLock(const std::string& folder = {});

// Opens the lock file and tries to lock it, without keeping it: for tests and diagnostics.
// Returns the descriptor (>= 0, the caller closes it) or -1, with `held` telling why.
int TryInstanceLock(const std::string& folder, bool& held);
