/*
 * Finds the user that stands in for root and lets code act as that user in two ways: in a forked
 * child that gives root up for good, or in the whole process through effective ids that the
 * scope's destructor turns back. A process that is not root keeps its own ids throughout. Both
 * ways change the groups before the user, because the right to change them goes with root.
 */
#include "OrdinaryUser.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

bool NobodyIds(uid_t& uid, gid_t& gid) {
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr) {
        return false;
    }
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

uid_t OrdinaryUserId() {
    if (::geteuid() != 0) {
        return ::geteuid();
    }
    uid_t uid = 0;
    gid_t gid = 0;
    return NobodyIds(uid, gid) ? uid : static_cast<uid_t>(-1);
}

bool RunAsOrdinaryUser(const std::function<bool()>& step) {
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0 && !NobodyIds(uid, gid)) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    // The child answers by its exit status: 0 for true, 1 for false, 2 when root could not be
    // dropped.
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                                 ::setresuid(uid, uid, uid) != 0)) {
            ::_exit(2);
        }
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // A step that crashes ends the child by a signal and so counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HandToOrdinaryUser(const std::string& folder) {
    if (::geteuid() != 0) {
        return true;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (!NobodyIds(uid, gid) || ::lchown(folder.c_str(), uid, gid) != 0) {
        return false;
    }
    std::error_code ec;
    // Links are handed over themselves, not their targets, and linked folders are not entered.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (::lchown(it->path().c_str(), uid, gid) != 0) {
            return false;
        }
    }
    return !ec;
}

OrdinaryUserScope::OrdinaryUserScope() {
    if (::geteuid() != 0) {
        active_ = true;
        return;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (!NobodyIds(uid, gid)) {
        return;
    }
    // The group first: once the user is not root it could not change it any more.
    if (::setegid(gid) != 0) {
        return;
    }
    // When this fails the group is set back and dropped_ stays false, so the destructor changes
    // nothing.
    if (::seteuid(uid) != 0) {
        ::setegid(0);
        return;
    }
    active_ = true;
    dropped_ = true;
}

OrdinaryUserScope::~OrdinaryUserScope() {
    if (dropped_) {
        // The saved id is root's, so the effective one may return to it.
        if (::seteuid(0) != 0 || ::setegid(0) != 0) {
            ::_exit(3);
        }
    }
}
