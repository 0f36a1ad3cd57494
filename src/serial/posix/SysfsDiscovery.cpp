// The platform query of port discovery on Linux: the tty devices of sysfs that sit on real
// hardware, plus the hand-added ports of the port table, each named "TEXT - NODE (COMn)".
// It runs ten times a second. With a port watch (kernel uevents and file events) a query
// without an event reuses the last list; a scan runs only after an event. Without one (no
// netlink, the inotify limit) every query scans: one directory read plus a few readlink/stat
// calls per port, with the port table, the virtual ttys and the /dev/serial links kept from the
// last scan while they are unchanged; device texts are read only for the entries that are ports.
#include "serial/posix/SysfsDiscovery.h"

#include "serial/RemoteAddress.h"
#include "serial/posix/PortAccess.h"
#include "serial/posix/PortTable.h"
#include "serial/posix/PortWatch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DriverText {
    std::string_view driver;
    std::string_view text;
};

// Drivers of on-board UARTs get the name Windows gives them.
constexpr std::array<DriverText, 3> kDriverTexts{{
    {"serial8250", "Communications Port"},
    {"serial", "Communications Port"},
    {"8250", "Communications Port"},
}};

constexpr std::string_view kPlainPortText = "Serial port";
// USB texts sit on the interface and the device, a few levels above the tty's device.
constexpr int kMaxLevelsUp = 6;

// A tty of sysfs that is a serial port.
struct HardwarePort {
    std::string tty;
    std::string text;
    std::string stablePath;
};

// What one tty's device was found to be, so that a scan reads its attributes only once. The
// device folder's inode tells a new device (re-plugged, another adapter) from the old one.
struct TtyMemo {
    std::string entry; // sysRoot/class/tty/NAME
    dev_t device = 0;
    ino_t inode = 0;
    bool isPort = false;
    std::string text;
};
constexpr size_t kMaxMemos = 512;

std::vector<TtyMemo>& TtyMemos() {
    static std::vector<TtyMemo> memos;
    return memos;
}

// The first line of a small sysfs file, without its line end; empty when unreadable.
std::string ReadAttribute(int dirFd, const std::string& relative) {
    const int fd = openat(dirFd, relative.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[512];
    ssize_t n;
    do {
        n = read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0) {
        return {};
    }
    std::string_view text(buffer, static_cast<size_t>(n));
    const size_t end = text.find('\n');
    if (end != std::string_view::npos) {
        text = text.substr(0, end);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string ReadAttribute(const std::string& path) {
    return ReadAttribute(AT_FDCWD, path);
}

std::string BaseName(std::string_view path) {
    return std::filesystem::path(path).filename().string();
}

std::string LinkBaseName(const std::string& linkPath) {
    char target[PATH_MAX];
    const ssize_t n = readlink(linkPath.c_str(), target, sizeof target - 1);
    if (n <= 0) {
        return {};
    }
    return BaseName(std::string_view(target, static_cast<size_t>(n)));
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The node name each link of a /dev/serial/by-* folder points at, in name order.
std::vector<std::pair<std::string, std::string>> ReadLinkFolder(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> links;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return links;
    }
    char target[PATH_MAX];
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (n > 0) {
            links.emplace_back(BaseName(std::string_view(target, static_cast<size_t>(n))),
                               folder + "/" + entry->d_name);
        }
    }
    closedir(dir);
    std::sort(links.begin(), links.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return links;
}

std::string StableLinkOf(const std::vector<std::pair<std::string, std::string>>& links,
                         const std::string& tty) {
    for (const auto& [node, link] : links) {
        if (node == tty) {
            return link;
        }
    }
    return {};
}

// A text of ours must not offer "(COM" ahead of the port's own "(COMn)", which names the port.
std::string WithoutComCandidates(std::string text) {
    if (text.find("(COM") == std::string::npos) {
        return text;
    }
    for (char& c : text) {
        c = c == '(' ? '[' : c == ')' ? ']' : c;
    }
    return text;
}

std::string DriverTextOf(const std::string& devicePath) {
    std::string path = devicePath;
    // A UART on the "serial-base" bus belongs to the driver of the controller above it.
    for (int level = 0; level < kMaxLevelsUp && !path.empty(); ++level) {
        if (LinkBaseName(path + "/subsystem") != "serial-base") {
            break;
        }
        path = ParentOf(path);
    }
    const std::string driver = path.empty() ? std::string() : LinkBaseName(path + "/driver");
    for (const DriverText& entry : kDriverTexts) {
        if (entry.driver == driver) {
            return std::string(entry.text);
        }
    }
    return driver.empty() ? std::string(kPlainPortText) : driver;
}

// The USB interface text, else the USB product text, else the driver's name.
std::string DeviceTextOf(const std::string& sysRoot, const std::string& tty) {
    char resolved[PATH_MAX];
    const std::string link = sysRoot + "/class/tty/" + tty + "/device";
    if (realpath(link.c_str(), resolved) == nullptr) {
        return std::string(kPlainPortText);
    }
    const std::string devicePath = resolved;
    std::string interfaceText;
    std::string productText;
    std::string path = devicePath;
    // Up to the USB device at most, never above the devices folder of sysfs.
    for (int level = 0; level < kMaxLevelsUp && !path.empty() && !path.ends_with("/devices");
         ++level) {
        if (interfaceText.empty()) {
            interfaceText = ReadAttribute(path + "/interface");
        }
        productText = ReadAttribute(path + "/product");
        if (!productText.empty()) {
            break;
        }
        path = ParentOf(path);
    }
    if (!interfaceText.empty()) {
        return interfaceText;
    }
    if (!productText.empty()) {
        return productText;
    }
    return DriverTextOf(devicePath);
}

bool IsCharacterDevice(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// Plain text order with the node numbers compared as numbers: ttyUSB2 before ttyUSB10, so new
// devices get their numbers in the order a person expects.
bool NodeOrder(const std::string& a, const std::string& b) {
    const size_t aDigits = a.find_last_not_of("0123456789") + 1;
    const size_t bDigits = b.find_last_not_of("0123456789") + 1;
    const std::string_view aStem(a.data(), aDigits);
    const std::string_view bStem(b.data(), bDigits);
    if (aStem != bStem) {
        return aStem < bStem;
    }
    if (a.size() - aDigits != b.size() - bDigits) {
        return a.size() - aDigits < b.size() - bDigits;
    }
    return a < b;
}

// The names of the ttys without hardware (consoles, ptys): one directory read that spares a
// system call for each of them below.
std::vector<std::string> VirtualTtyNames(const std::string& sysRoot) {
    std::vector<std::string> names;
    DIR* dir = opendir((sysRoot + "/devices/virtual/tty").c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Said before the COM name, so the user sees why a listed port will not open.
std::string AccessMarkOf(const std::string& node) {
    return MayReadAndWrite(node) ? std::string() : std::string(kNoAccessMark);
}

// What a file or folder looked like when it was read, so it is read again only when it changed.
// A change within the file system's timestamp step of the read could keep the same time, so a
// read that close to the last change is not trusted for long: the next scan reads again.
struct FileStamp {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool settled = false;

    static FileStamp Of(const struct stat& info) {
        FileStamp stamp;
        stamp.valid = true;
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.modified = info.st_mtim;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        stamp.settled = now.tv_sec - info.st_mtim.tv_sec > 1;
        return stamp;
    }
    bool unchangedAt(const struct stat& info) const {
        return valid && settled && device == info.st_dev && inode == info.st_ino &&
               size == info.st_size && modified.tv_sec == info.st_mtim.tv_sec &&
               modified.tv_nsec == info.st_mtim.tv_nsec;
    }
};

using LinkList = std::vector<std::pair<std::string, std::string>>;

struct LinkFolderMemo {
    FileStamp stamp;
    LinkList links;
};

// What the last scan of one set of roots found, and the watch that says when to scan again.
struct DiscoveryMemo {
    DiscoveryRoots roots;
    bool used = false;
    PortWatch watch;
    bool watching = false;
    bool lastResult = false;
    std::vector<std::string> lastNames;
    std::vector<std::string> virtualTtys;
    size_t virtualForEntries = 0;
    bool virtualRead = false;
    FileStamp tableStamp;
    PortTable table;
    // For each line of the table the index of its path's folder in tableFolders (-1 for lines
    // that are not entries), and how many entries each folder holds; built once per table.
    bool foldersIndexed = false;
    std::vector<int> lineFolder;
    std::vector<std::string> tableFolders;
    std::vector<int> folderEntries;
    LinkFolderMemo byId;
    LinkFolderMemo byPath;
    int scans = 0;
    // Counts the watches opened, so a caller knows its descriptors from older ones.
    int generation = 0;
    // The entries of the table that name remote ports, in table order, as of the last scan.
    std::vector<RemoteTableLine> remoteLines;
};

DiscoveryMemo& Memo() {
    static DiscoveryMemo memo;
    return memo;
}

bool SameRoots(const DiscoveryRoots& a, const DiscoveryRoots& b) {
    return a.sysRoot == b.sysRoot && a.devRoot == b.devRoot && a.portTablePath == b.portTablePath &&
           a.events == b.events && a.numberNewPorts == b.numberNewPorts;
}

void StartMemo(DiscoveryMemo& memo, const DiscoveryRoots& roots) {
    memo.watch.Close();
    ++memo.generation;
    memo.roots = roots;
    memo.used = true;
    memo.watching = roots.events == PortEvents::Watch && memo.watch.Open(roots);
    memo.lastNames.clear();
    memo.virtualTtys.clear();
    memo.virtualRead = false;
    memo.tableStamp = FileStamp{};
    memo.table = PortTable{};
    memo.foldersIndexed = false;
    memo.byId = LinkFolderMemo{};
    memo.byPath = LinkFolderMemo{};
    memo.remoteLines.clear();
}

// The table of the last scan while its file is unchanged; the table of a process without a
// settings folder lives in memory and is taken as it stands.
void ReadTableWhenChanged(DiscoveryMemo& memo) {
    const std::string& path = memo.roots.portTablePath;
    if (path.empty()) {
        ReadPortTable(path, memo.table);
        memo.foldersIndexed = false;
        return;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        memo.table = PortTable{};
        memo.tableStamp = FileStamp{};
        memo.foldersIndexed = false;
        return;
    }
    if (memo.tableStamp.unchangedAt(info)) {
        return;
    }
    ReadPortTable(path, memo.table);
    memo.tableStamp = FileStamp::Of(info);
    memo.foldersIndexed = false;
}

void IndexTableFolders(DiscoveryMemo& memo) {
    if (memo.foldersIndexed) {
        return;
    }
    memo.lineFolder.assign(memo.table.lines.size(), -1);
    memo.tableFolders.clear();
    memo.folderEntries.clear();
    std::map<std::string, int> index;
    for (size_t i = 0; i < memo.table.lines.size(); ++i) {
        const PortTableLine& line = memo.table.lines[i];
        if (!line.entry || IsRemotePortPath(line.path)) {
            continue;
        }
        const auto [at, added] =
            index.emplace(ParentOf(line.path), static_cast<int>(memo.tableFolders.size()));
        if (added) {
            memo.tableFolders.push_back(at->first);
            memo.folderEntries.push_back(0);
        }
        memo.lineFolder[i] = at->second;
        ++memo.folderEntries[static_cast<size_t>(at->second)];
    }
    memo.foldersIndexed = true;
}

bool SameLines(const PortTable& a, const PortTable& b) {
    return a.lines.size() == b.lines.size() &&
           std::equal(
               a.lines.begin(), a.lines.end(), b.lines.begin(),
               [](const PortTableLine& x, const PortTableLine& y) { return x.text == y.text; });
}

const LinkList& LinkFolderWhenChanged(const std::string& folder, LinkFolderMemo& memo) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        memo = LinkFolderMemo{};
        return memo.links;
    }
    if (!memo.stamp.unchangedAt(info)) {
        memo.links = ReadLinkFolder(folder);
        memo.stamp = FileStamp::Of(info);
    }
    return memo.links;
}

bool ScanPresentPorts(DiscoveryMemo& memo, std::vector<std::string>& friendlyNames);

} // namespace

int LocalPortScanCount() {
    return Memo().scans;
}

PortEventSources LocalPortEvents(const DiscoveryRoots& roots) {
    const DiscoveryMemo& memo = Memo();
    PortEventSources sources;
    // A process without a settings folder keeps its table in memory, which gives no events.
    if (!memo.used || !SameRoots(memo.roots, roots) || !memo.watching ||
        roots.portTablePath.empty()) {
        return sources;
    }
    sources.scanDue = memo.watch.Pending();
    sources.descriptors = memo.watch.Descriptors();
    sources.generation = memo.generation;
    return sources;
}

bool TakeLocalPortEvents(const DiscoveryRoots& roots) {
    DiscoveryMemo& memo = Memo();
    if (!memo.used || !SameRoots(memo.roots, roots) || !memo.watching) {
        return true;
    }
    return memo.watch.Absorb();
}

bool QueryLocalPorts(const DiscoveryRoots& roots, std::vector<std::string>& friendlyNames,
                     std::vector<RemoteTableLine>& remoteLines) {
    DiscoveryMemo& memo = Memo();
    if (!memo.used || !SameRoots(memo.roots, roots)) {
        StartMemo(memo, roots);
    }
    if (memo.watching && !memo.watch.TakeChanges()) {
        // The table of a process without a settings folder changes in memory, without events.
        bool memoryTableChanged = false;
        if (roots.portTablePath.empty()) {
            PortTable now;
            ReadPortTable(roots.portTablePath, now);
            memoryTableChanged = !SameLines(now, memo.table);
        }
        if (!memoryTableChanged) {
            friendlyNames = memo.lastNames;
            remoteLines = memo.remoteLines;
            return memo.lastResult;
        }
    }
    ++memo.scans;
    memo.lastResult = ScanPresentPorts(memo, friendlyNames);
    memo.lastNames = friendlyNames;
    remoteLines = memo.remoteLines;
    return memo.lastResult;
}

namespace {

// The table and the paths it names are watched before they are looked at, so a change after
// the look is an event for the next query. The table is read when it changed.
void WatchAndReadTable(DiscoveryMemo& memo) {
    const DiscoveryRoots& roots = memo.roots;
    if (memo.watching) {
        memo.watch.BeginInterests();
        if (!roots.portTablePath.empty()) {
            memo.watch.WatchPath(roots.portTablePath, true);
        }
        memo.watch.WatchFolder(roots.sysRoot + "/class/tty");
        memo.watch.WatchFolder(roots.devRoot + "/serial/by-id");
        memo.watch.WatchFolder(roots.devRoot + "/serial/by-path");
    }
    ReadTableWhenChanged(memo);
    if (memo.watching) {
        for (const PortTableLine& line : memo.table.lines) {
            if (line.entry && !IsRemotePortPath(line.path)) {
                memo.watch.WatchPath(line.path);
            }
        }
        if (!memo.watch.CommitInterests()) {
            memo.watch.Close();
            memo.watching = false;
        }
    }
}

// The names in the tty class folder, without the dot entries.
std::vector<std::string> ReadTtyEntries(DIR* dir) {
    std::vector<std::string> entries;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            entries.emplace_back(entry->d_name);
        }
    }
    return entries;
}

// Virtual ttys come and go with the entries of the tty class; one not yet in the list only
// costs the device check of TtyMemoOf.
void RefreshVirtualTtys(DiscoveryMemo& memo, size_t entryCount) {
    if (!memo.virtualRead || memo.virtualForEntries != entryCount) {
        memo.virtualTtys = VirtualTtyNames(memo.roots.sysRoot);
        memo.virtualForEntries = entryCount;
        memo.virtualRead = true;
    }
}

// What is known of tty entry `name`, read again when the device behind it changed; nullptr for
// virtual consoles, ptys and the like, which have no device behind them.
const TtyMemo* TtyMemoOf(int ttyFd, const std::string& sysRoot, const std::string& name) {
    struct stat device {};
    if (fstatat(ttyFd, (name + "/device").c_str(), &device, 0) != 0) {
        return nullptr;
    }
    const std::string entryPath = sysRoot + "/class/tty/" + name;
    std::vector<TtyMemo>& memos = TtyMemos();
    auto known = std::find_if(memos.begin(), memos.end(),
                              [&](const TtyMemo& m) { return m.entry == entryPath; });
    if (known != memos.end() && known->device == device.st_dev && known->inode == device.st_ino) {
        return &*known;
    }
    TtyMemo fresh{entryPath, device.st_dev, device.st_ino, true, {}};
    // Every possible 8250 line has an entry; type 0 means no UART is there.
    if (name.starts_with("ttyS")) {
        const std::string type = ReadAttribute(ttyFd, name + "/type");
        fresh.isPort = !type.empty() && type != "0";
    }
    if (fresh.isPort) {
        fresh.text = WithoutComCandidates(DeviceTextOf(sysRoot, name));
    }
    if (known != memos.end()) {
        *known = std::move(fresh);
        return &*known;
    }
    if (memos.size() >= kMaxMemos) {
        memos.clear();
    }
    memos.push_back(std::move(fresh));
    return &memos.back();
}

// The serial ports of the tty class in node order; false when the class cannot be read.
bool FindHardwarePorts(DiscoveryMemo& memo, std::vector<HardwarePort>& ports) {
    const std::string& sysRoot = memo.roots.sysRoot;
    DIR* dir = opendir((sysRoot + "/class/tty").c_str());
    if (dir == nullptr) {
        return false;
    }
    const std::vector<std::string> entries = ReadTtyEntries(dir);
    RefreshVirtualTtys(memo, entries.size());
    const std::vector<std::string>& virtualTtys = memo.virtualTtys;
    const int ttyFd = dirfd(dir);
    for (const std::string& name : entries) {
        if (std::binary_search(virtualTtys.begin(), virtualTtys.end(), name)) {
            continue;
        }
        const TtyMemo* known = TtyMemoOf(ttyFd, sysRoot, name);
        if (known != nullptr && known->isPort) {
            ports.push_back(HardwarePort{name, known->text, {}});
        }
    }
    closedir(dir);
    std::sort(ports.begin(), ports.end(),
              [](const HardwarePort& a, const HardwarePort& b) { return NodeOrder(a.tty, b.tty); });
    return true;
}

// The most stable name of each device is the one the table keeps. Without udev there is no
// /dev/serial, and then neither of its folders is looked for.
void FindStablePaths(DiscoveryMemo& memo, std::vector<HardwarePort>& ports) {
    const std::string& devRoot = memo.roots.devRoot;
    struct stat serialFolder {};
    if (!ports.empty() && stat((devRoot + "/serial").c_str(), &serialFolder) == 0) {
        const LinkList& byId = LinkFolderWhenChanged(devRoot + "/serial/by-id", memo.byId);
        const LinkList& byPath = LinkFolderWhenChanged(devRoot + "/serial/by-path", memo.byPath);
        for (HardwarePort& port : ports) {
            port.stablePath = StableLinkOf(byId, port.tty);
            if (port.stablePath.empty()) {
                port.stablePath = StableLinkOf(byPath, port.tty);
            }
        }
    }
    for (HardwarePort& port : ports) {
        if (port.stablePath.empty()) {
            port.stablePath = devRoot + "/" + port.tty;
        }
    }
}

// Gives every port without an entry the lowest free number.
void NumberNewPorts(DiscoveryMemo& memo, const std::vector<HardwarePort>& ports) {
    if (!memo.roots.numberNewPorts) {
        return;
    }
    std::vector<std::string> unnumbered;
    for (const HardwarePort& port : ports) {
        if (FindPortByPath(memo.table, port.stablePath) == nullptr) {
            unnumbered.push_back(port.stablePath);
        }
    }
    if (!unnumbered.empty()) {
        // A failed write keeps the numbers for this scan; the next scan assigns them again.
        AssignPortNumbers(memo.roots.portTablePath, unnumbered, memo.table);
        memo.tableStamp = FileStamp{}; // read it back next time, so a failed write is retried
        memo.foldersIndexed = false;
    }
}

// The list being built: each port name once, with its line of the list.
struct PortListing {
    std::vector<std::string>& friendlyNames;
    std::vector<std::string_view> names;

    bool Listed(std::string_view name) const {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    void Add(std::string_view name, std::string text) {
        names.push_back(name);
        friendlyNames.push_back(std::move(text));
    }
};

void ListHardwarePorts(const DiscoveryMemo& memo, const std::vector<HardwarePort>& ports,
                       PortListing& listing) {
    for (const HardwarePort& port : ports) {
        const PortTableLine* line = FindPortByPath(memo.table, port.stablePath);
        if (line == nullptr || listing.Listed(line->name)) {
            continue; // no number left, or a hand-edited table names it twice
        }
        listing.Add(line->name, port.text + " - " + port.tty +
                                    AccessMarkOf(memo.roots.devRoot + "/" + port.tty) + " (" +
                                    line->name + ")");
    }
}

// The entries that name remote ports, for the discovery facade to list as their presence says.
void CollectRemoteLines(DiscoveryMemo& memo) {
    memo.remoteLines.clear();
    for (const PortTableLine& line : memo.table.lines) {
        if (line.entry && IsRemotePortPath(line.path)) {
            memo.remoteLines.push_back(RemoteTableLine{line.name, line.path});
        }
    }
}

// The lines of the table that no hardware port listed: hand-added ports while their path is a
// character device (remote lines are the facade's). A folder that many lines share is
// looked at once: none of its lines is there while it is missing.
void ListTableLines(DiscoveryMemo& memo, const std::vector<HardwarePort>& ports,
                    PortListing& listing) {
    IndexTableFolders(memo);
    // 1 present, 0 missing, -1 not looked at yet
    std::vector<signed char> folderPresent(memo.tableFolders.size(), -1);
    const auto inPresentFolder = [&](size_t lineIndex) {
        const auto folder = static_cast<size_t>(memo.lineFolder[lineIndex]);
        if (memo.folderEntries[folder] < 2) {
            return true;
        }
        if (folderPresent[folder] < 0) {
            struct stat info {};
            const std::string& path = memo.tableFolders[folder];
            folderPresent[folder] = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        return folderPresent[folder] == 1;
    };
    const PortTable& table = memo.table;
    for (size_t i = 0; i < table.lines.size(); ++i) {
        const PortTableLine& line = table.lines[i];
        if (!line.entry || listing.Listed(line.name)) {
            continue;
        }
        if (IsRemotePortPath(line.path)) {
            continue;
        }
        const bool hardware = std::any_of(ports.begin(), ports.end(), [&](const HardwarePort& p) {
            return p.stablePath == line.path;
        });
        if (hardware || !inPresentFolder(i) || !IsCharacterDevice(line.path)) {
            continue;
        }
        listing.Add(line.name, std::string(kPlainPortText) + " - " +
                                   WithoutComCandidates(line.path) + AccessMarkOf(line.path) +
                                   " (" + line.name + ")");
    }
}

bool ScanPresentPorts(DiscoveryMemo& memo, std::vector<std::string>& friendlyNames) {
    friendlyNames.clear();
    WatchAndReadTable(memo);
    std::vector<HardwarePort> ports;
    if (!FindHardwarePorts(memo, ports)) {
        return false;
    }
    FindStablePaths(memo, ports);
    NumberNewPorts(memo, ports);
    PortListing listing{friendlyNames, {}};
    ListHardwarePorts(memo, ports, listing);
    CollectRemoteLines(memo);
    ListTableLines(memo, ports, listing);
    return true;
}

} // namespace
