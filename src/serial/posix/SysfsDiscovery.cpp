// The platform query of port discovery on Linux: the tty devices of sysfs that sit on real
// hardware, plus the hand-added ports of the port table, each named "TEXT - NODE (COMn)".
// It runs ten times a second, so it is one directory read plus a few readlink/stat calls per
// port; device texts are read only for the few entries that are serial ports.
#include "serial/PortDiscovery.h"

#include "PortTable.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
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

} // namespace

bool QueryPresentPorts(const DiscoveryRoots& roots, std::vector<std::string>& friendlyNames) {
    friendlyNames.clear();
    DIR* dir = opendir((roots.sysRoot + "/class/tty").c_str());
    if (dir == nullptr) {
        return false;
    }
    const std::vector<std::string> virtualTtys = VirtualTtyNames(roots.sysRoot);
    const int ttyFd = dirfd(dir);
    std::vector<HardwarePort> ports;
    std::string relative;
    std::vector<TtyMemo>& memos = TtyMemos();
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        relative.assign(entry->d_name);
        if (std::binary_search(virtualTtys.begin(), virtualTtys.end(), relative)) {
            continue;
        }
        const size_t nameLength = relative.size();
        // Virtual consoles, ptys and the like have no device behind them.
        relative += "/device";
        struct stat device {};
        if (fstatat(ttyFd, relative.c_str(), &device, 0) != 0) {
            continue;
        }
        relative.resize(nameLength);
        const std::string entryPath = roots.sysRoot + "/class/tty/" + relative;
        auto memo = std::find_if(memos.begin(), memos.end(),
                                 [&](const TtyMemo& m) { return m.entry == entryPath; });
        if (memo == memos.end() || memo->device != device.st_dev || memo->inode != device.st_ino) {
            TtyMemo fresh{entryPath, device.st_dev, device.st_ino, true, {}};
            // Every possible 8250 line has an entry; type 0 means no UART is there.
            if (relative.starts_with("ttyS")) {
                const std::string type = ReadAttribute(ttyFd, relative + "/type");
                fresh.isPort = !type.empty() && type != "0";
            }
            if (fresh.isPort) {
                fresh.text = WithoutComCandidates(DeviceTextOf(roots.sysRoot, relative));
            }
            if (memo != memos.end()) {
                *memo = std::move(fresh);
            } else {
                if (memos.size() >= kMaxMemos) {
                    memos.clear();
                }
                memos.push_back(std::move(fresh));
                memo = memos.end() - 1;
            }
        }
        if (memo->isPort) {
            ports.push_back(HardwarePort{relative, memo->text, {}});
        }
    }
    closedir(dir);
    std::sort(ports.begin(), ports.end(),
              [](const HardwarePort& a, const HardwarePort& b) { return NodeOrder(a.tty, b.tty); });

    // The most stable name of each device is the one the table keeps.
    if (!ports.empty()) {
        const auto byId = ReadLinkFolder(roots.devRoot + "/serial/by-id");
        const auto byPath = ReadLinkFolder(roots.devRoot + "/serial/by-path");
        for (HardwarePort& port : ports) {
            port.stablePath = StableLinkOf(byId, port.tty);
            if (port.stablePath.empty()) {
                port.stablePath = StableLinkOf(byPath, port.tty);
            }
            if (port.stablePath.empty()) {
                port.stablePath = roots.devRoot + "/" + port.tty;
            }
        }
    }

    PortTable table;
    ReadPortTable(roots.portTablePath, table);
    std::vector<std::string> unnumbered;
    for (const HardwarePort& port : ports) {
        if (FindPortByPath(table, port.stablePath) == nullptr) {
            unnumbered.push_back(port.stablePath);
        }
    }
    if (!unnumbered.empty()) {
        // A failed write keeps the numbers for this scan; the next scan assigns them again.
        AssignPortNumbers(roots.portTablePath, unnumbered, table);
    }

    std::vector<std::string_view> listedNames;
    const auto alreadyListed = [&listedNames](std::string_view name) {
        return std::find(listedNames.begin(), listedNames.end(), name) != listedNames.end();
    };
    for (const HardwarePort& port : ports) {
        const PortTableLine* line = FindPortByPath(table, port.stablePath);
        if (line == nullptr || alreadyListed(line->name)) {
            continue; // no number left, or a hand-edited table names it twice
        }
        listedNames.push_back(line->name);
        friendlyNames.push_back(port.text + " - " + port.tty + " (" + line->name + ")");
    }
    // Hand-added ports are present while their path is a character device.
    for (const PortTableLine& line : table.lines) {
        if (!line.entry || alreadyListed(line.name)) {
            continue;
        }
        const bool hardware = std::any_of(ports.begin(), ports.end(), [&](const HardwarePort& p) {
            return p.stablePath == line.path;
        });
        if (hardware || !IsCharacterDevice(line.path)) {
            continue;
        }
        listedNames.push_back(line.name);
        friendlyNames.push_back(std::string(kPlainPortText) + " - " +
                                WithoutComCandidates(line.path) + " (" + line.name + ")");
    }
    return true;
}
