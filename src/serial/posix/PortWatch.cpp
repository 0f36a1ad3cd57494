#include "serial/posix/PortWatch.h"

#include "serial/DiscoveryTypes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr unsigned long kSysfsMagic = 0x62656572;
constexpr unsigned long kDevptsMagic = 0x1cd1;
// The multicast group of the kernel's own uevents (udev's re-sent ones are group 2).
constexpr unsigned kKernelUeventGroup = 1;
// Entries coming and going, and the folder itself going: what every watched folder reports, and
// all a path needs (a port is present while its path exists). A folder watched for content or
// for any change reports attribute changes and closed writes as well. So the busy files beside
// a watched path (/dev/null beside /dev/serial, the other ptys beside a hand-added one's) cause
// no more events than their coming and going.
constexpr uint32_t kPresenceMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Links followed from a hand-added path to the device it names.
constexpr int kMaxLinkSteps = 8;

template <class Interest> uint32_t MaskOf(const Interest& interest) {
    if (interest.node) {
        return IN_DELETE_SELF | IN_MOVE_SELF;
    }
    uint32_t mask = kPresenceMask;
    if (interest.any || !interest.contentNames.empty()) {
        mask |= IN_ATTRIB | IN_CLOSE_WRITE;
    }
    return mask;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A tree on sysfs announces its devices by uevents; sysfs gives no file events.
bool OnSysfs(const std::string& folder) {
    struct statfs info {};
    return statfs(folder.c_str(), &info) == 0 &&
           static_cast<unsigned long>(info.f_type) == kSysfsMagic;
}

// The kernel sends uevents only to network namespaces of the initial user namespace; inside
// another one (a rootless container) the socket opens but stays silent.
bool InInitialUserNamespace() {
    FILE* map = std::fopen("/proc/self/uid_map", "re");
    if (map == nullptr) {
        return true; // no namespaces in this kernel
    }
    unsigned long inside = 1;
    unsigned long outside = 1;
    unsigned long length = 0;
    const int fields = std::fscanf(map, "%lu %lu %lu", &inside, &outside, &length);
    std::fclose(map);
    return fields == 3 && inside == 0 && outside == 0 && length == 4294967295UL;
}

int OpenUeventSocket() {
    const int fd =
        socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        return -1;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelUeventGroup;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool IsTtyUevent(std::string_view message) {
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\0', start);
        if (end == std::string_view::npos) {
            end = message.size();
        }
        if (message.substr(start, end - start) == "SUBSYSTEM=tty") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

PortWatch::~PortWatch() {
    Close();
}

bool PortWatch::Open(const DiscoveryRoots& roots) {
    Close();
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) {
        return false;
    }
    if (OnSysfs(roots.sysRoot + "/class/tty")) {
        ueventFd_ = InInitialUserNamespace() ? OpenUeventSocket() : -1;
        if (ueventFd_ < 0) {
            Close();
            return false;
        }
    }
    pending_ = true;
    return true;
}

void PortWatch::Close() {
    if (inotifyFd_ >= 0) {
        ::close(inotifyFd_);
    }
    if (ueventFd_ >= 0) {
        ::close(ueventFd_);
    }
    inotifyFd_ = -1;
    ueventFd_ = -1;
    watched_.clear();
    folderWd_.clear();
    wanted_.clear();
    pending_ = false;
}

bool PortWatch::TakeChanges() {
    if (inotifyFd_ < 0) {
        return true;
    }
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {ueventFd_, POLLIN, 0}};
    const nfds_t count = ueventFd_ >= 0 ? 2 : 1;
    bool changed = pending_;
    pending_ = false;
    if (poll(fds, count, 0) > 0) {
        if (fds[0].revents != 0) {
            changed = DrainInotify() || changed;
        }
        if (count == 2 && fds[1].revents != 0) {
            changed = DrainUevents() || changed;
        }
    }
    return changed;
}

std::vector<int> PortWatch::Descriptors() const {
    std::vector<int> fds;
    for (const int fd : {inotifyFd_, ueventFd_}) {
        if (fd >= 0) {
            fds.push_back(fd);
        }
    }
    return fds;
}

bool PortWatch::Relevant(int wd, std::string_view name, uint32_t mask) const {
    const auto found = watched_.find(wd);
    if (found == watched_.end()) {
        return false; // a watch given up on purpose
    }
    const Interest& interest = found->second;
    if (interest.any || interest.node) {
        return true;
    }
    const std::string key(name);
    if ((mask & ~static_cast<uint32_t>(IN_CLOSE_WRITE | IN_ISDIR)) == 0) {
        return interest.contentNames.count(key) != 0;
    }
    if ((mask & ~static_cast<uint32_t>(IN_ATTRIB | IN_CLOSE_WRITE | IN_ISDIR)) == 0 &&
        interest.presenceNames.count(key) != 0 && interest.names.count(key) == 0 &&
        interest.contentNames.count(key) == 0) {
        return false;
    }
    return interest.names.count(key) != 0 || interest.contentNames.count(key) != 0 ||
           interest.presenceNames.count(key) != 0;
}

bool PortWatch::DrainInotify() {
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t n = read(inotifyFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return changed;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                changed = true;
                continue;
            }
            if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                // The folder itself went: watch it (or its ancestor) anew on the next scan.
                const auto found = watched_.find(event->wd);
                if (found != watched_.end()) {
                    changed = true;
                    if ((event->mask & IN_IGNORED) != 0) {
                        std::erase_if(folderWd_,
                                      [&](const auto& entry) { return entry.second == event->wd; });
                        watched_.erase(found);
                    }
                }
                continue;
            }
            const std::string_view name(event->name,
                                        event->len > 0 ? strnlen(event->name, event->len) : 0);
            if (Relevant(event->wd, name, event->mask)) {
                changed = true;
            }
        }
        if (static_cast<size_t>(n) < sizeof buffer / 2) {
            return changed; // the queue is empty: spare the read that would say so
        }
    }
}

bool PortWatch::DrainUevents() {
    char buffer[8192];
    bool changed = false;
    for (;;) {
        const ssize_t n = recv(ueventFd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == ENOBUFS) {
            changed = true; // events were lost: any of them may have been a tty
            continue;
        }
        if (n <= 0) {
            return changed;
        }
        if (IsTtyUevent(std::string_view(buffer, static_cast<size_t>(n)))) {
            changed = true;
        }
    }
}

void PortWatch::BeginInterests() {
    wanted_.clear();
    existsMemo_.clear();
    devptsMemo_.clear();
    failed_ = false;
}

bool PortWatch::FolderExists(const std::string& folder) {
    const auto memo = existsMemo_.find(folder);
    if (memo != existsMemo_.end()) {
        return memo->second;
    }
    // A folder watched now exists: had it gone, its watch would have said so.
    bool exists = folderWd_.count(folder) != 0;
    if (!exists) {
        struct stat info {};
        exists = stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    existsMemo_.emplace(folder, exists);
    return exists;
}

void PortWatch::Want(const std::string& folder, const std::string& name, bool content,
                     bool presence) {
    if (FolderExists(folder)) {
        Interest& interest = wanted_[folder];
        if (name.empty()) {
            interest.any = true;
        } else {
            (presence ? interest.presenceNames : (content ? interest.contentNames : interest.names))
                .insert(name);
        }
        return;
    }
    if (folder.empty() || folder == "/" || folder == ".") {
        return;
    }
    Want(FolderOf(folder), NameOf(folder), false, true);
}

void PortWatch::WatchFolder(const std::string& folder) {
    Want(folder, {}, false);
}

bool PortWatch::OnDevpts(const std::string& folder) {
    const auto memo = devptsMemo_.find(folder);
    if (memo != devptsMemo_.end()) {
        return memo->second;
    }
    struct statfs info {};
    const bool devpts = statfs(folder.c_str(), &info) == 0 &&
                        static_cast<unsigned long>(info.f_type) == kDevptsMagic;
    devptsMemo_.emplace(folder, devpts);
    return devpts;
}

void PortWatch::WatchPath(const std::string& path, bool content) {
    std::string step = path;
    for (int i = 0; i < kMaxLinkSteps && !step.empty(); ++i) {
        const std::string folder = FolderOf(step);
        struct stat node {};
        if (!content && OnDevpts(folder) && stat(step.c_str(), &node) == 0) {
            // A pty: its own node says when it goes. The folder of every pty of the machine
            // would wake the watch for each terminal and test that opens or closes one.
            wanted_[step].node = true;
            return;
        }
        Want(folder, NameOf(step), content);
        if (!FolderExists(folder)) {
            return;
        }
        struct stat info {};
        if (lstat(step.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(step.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return;
        }
        const std::string link(target, static_cast<size_t>(n));
        step = link.front() == '/' ? link : folder + "/" + link;
    }
}

bool PortWatch::CommitInterests() {
    if (inotifyFd_ < 0) {
        return false;
    }
    std::map<int, Interest> watched;
    std::map<std::string, int> folderWd;
    for (const auto& [folder, interest] : wanted_) {
        int wd;
        const auto known = folderWd_.find(folder);
        if (known != folderWd_.end()) {
            wd = known->second;
        } else {
            wd = inotify_add_watch(inotifyFd_, folder.c_str(), MaskOf(interest));
            if (wd < 0) {
                if (errno == ENOENT || errno == ENOTDIR) {
                    pending_ = true; // gone since it was looked at: scan again next time
                    continue;
                }
                failed_ = true; // the watch limit, or a folder that may not be watched
                break;
            }
        }
        folderWd.emplace(folder, wd);
        Interest& merged = watched[wd]; // two paths of one folder share a descriptor
        merged.any = merged.any || interest.any;
        merged.node = merged.node || interest.node;
        merged.names.insert(interest.names.begin(), interest.names.end());
        merged.contentNames.insert(interest.contentNames.begin(), interest.contentNames.end());
        merged.presenceNames.insert(interest.presenceNames.begin(), interest.presenceNames.end());
        if (merged.folder.empty()) {
            merged.folder = folder;
            const auto before = watched_.find(wd);
            merged.mask = before != watched_.end()   ? before->second.mask
                          : known != folderWd_.end() ? 0
                                                     : MaskOf(interest);
        }
    }
    // A folder whose interest changed gets the events of its new interest (adding a watch anew
    // replaces its mask).
    for (auto& [wd, interest] : watched) {
        const uint32_t mask = MaskOf(interest);
        if (!failed_ && mask != interest.mask) {
            if (inotify_add_watch(inotifyFd_, interest.folder.c_str(), mask) != wd) {
                pending_ = true; // the folder changed under the watch: scan again next time
            }
            interest.mask = mask;
        }
    }
    for (const auto& [wd, interest] : watched_) {
        if (watched.count(wd) == 0) {
            inotify_rm_watch(inotifyFd_, wd);
        }
    }
    watched_ = std::move(watched);
    folderWd_ = std::move(folderWd);
    wanted_.clear();
    return !failed_;
}
