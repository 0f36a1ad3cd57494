// What tells port discovery that the set of ports may have changed, so that a discovery without
// a change reuses the last list: kernel uevents for tty devices (a netlink socket) when the tree
// is the kernel's sysfs, file events (inotify) on a tree of plain folders (as tests build), and
// file events on the port table's folder, on /dev/serial and on the folders of hand-added paths
// and of the targets of their links. One non-blocking poll of the two descriptors per check.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct DiscoveryRoots;

// True for a kernel uevent ("ACTION@DEVPATH" then NUL-separated KEY=VALUE fields) of the tty
// subsystem: a tty device came, went or changed.
bool IsTtyUevent(std::string_view message);

class PortWatch {
public:
    PortWatch() = default;
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;
    ~PortWatch();

    // Opens the event sources for roots; false (nothing held) when they cannot be had: no
    // netlink socket, no inotify instance, or a user namespace the kernel sends no uevents to.
    bool Open(const DiscoveryRoots& roots);
    void Close();
    bool Active() const { return inotifyFd_ >= 0; }

    // One non-blocking check: true when an event came that may change the port list (the
    // events are read and dropped). The first check after open is always true.
    bool TakeChanges();
    // Reads the events that have come, as TakeChanges does, but keeps the answer for the next
    // check; true when that check will say true.
    bool Absorb() {
        pending_ = TakeChanges();
        return pending_;
    }
    // Whether the next check says true without a new event (just opened, or a folder went
    // between a look and its watch).
    bool Pending() const { return pending_; }
    // The descriptors that become readable when an event comes (none while closed).
    std::vector<int> Descriptors() const;

    // The folders to watch are given anew before every scan: begin, then folders and paths,
    // then commit. False from commit when a watch could not be added (the inotify limit): the
    // caller falls back to scanning and closes the watch.
    void BeginInterests();
    // Any change of an entry of folder.
    void WatchFolder(const std::string& folder);
    // path coming or going, and along its links the targets of each link (a pty by its own
    // node while it exists); with content, also a write to it (the port table; a device node is
    // written to by whoever uses it, which tells nothing about the ports).
    void WatchPath(const std::string& path, bool content = false);
    bool CommitInterests();

private:
    struct Interest {
        bool any = false;
        std::set<std::string> names;
        std::set<std::string> contentNames;
        // Names of the next step down to a folder that is not there yet: only their coming
        // and going counts.
        std::set<std::string> presenceNames;
        // A device node watched itself (a pty), not its folder.
        bool node = false;
        // Of a watched folder: the path it was added by and the events asked for.
        std::string folder;
        uint32_t mask = 0;
    };
    // The folder itself when it exists, else its nearest existing ancestor, watched for the
    // name of the next step down.
    void Want(const std::string& folder, const std::string& name, bool content,
              bool presence = false);
    bool FolderExists(const std::string& folder);
    bool OnDevpts(const std::string& folder);
    bool Relevant(int wd, std::string_view name, uint32_t mask) const;
    bool DrainInotify();
    bool DrainUevents();

    int inotifyFd_ = -1;
    int ueventFd_ = -1;
    bool pending_ = false;
    // watched folders by descriptor, and the descriptor of each watched folder
    std::map<int, Interest> watched_;
    std::map<std::string, int> folderWd_;
    // the interests being gathered between begin and commit
    std::map<std::string, Interest> wanted_;
    std::map<std::string, bool> existsMemo_;
    std::map<std::string, bool> devptsMemo_;
    bool failed_ = false;
};
