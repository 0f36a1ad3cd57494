#include "serial/posix/PortAccess.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The name of group gid, or its number when the system has no name for it.
std::string GroupName(gid_t gid) {
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    group entry{};
    group* found = nullptr;
    while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr ? std::string(found->gr_name) : std::to_string(gid);
}

} // namespace

bool MayReadAndWrite(const std::string& node) {
    if (access(node.c_str(), R_OK | W_OK) == 0) {
        return true;
    }
    return errno != EACCES && errno != EPERM;
}

std::string NoAccessLine(const std::string& devicePath) {
    std::string line = "vexal: no read and write access to " + devicePath;
    struct stat info {};
    // stat follows a /dev/serial/by-id link to the device itself.
    if (stat(devicePath.c_str(), &info) == 0) {
        const std::string group = GroupName(info.st_gid);
        line += "; the device belongs to the group " + group + ". Join it with \"sudo usermod " +
                "-aG " + group + " $USER\", then log out and in again.";
    }
    return line;
}
