#include "serial/PortDiscovery.h"

#include "serial/RemoteAddress.h"
#include "serial/SerialGlobals.h"
#include "serial/net/RemotePresence.h"
#include "serial/posix/SysfsDiscovery.h"
#include "settings/SettingsRecord.h"
#include "settings/Utf8Decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The platform limit counts characters (UTF-16 units there); here code points of UTF-8.
size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    ForEachUtf8Character(text, Utf8Policy::LeadBytes,
                         [&](size_t, const Utf8Character& c) { count += c.wellFormed ? 1 : 0; });
    return count;
}

// Only the first 256 characters of a description are ever examined.
constexpr size_t kExtractWindow = 256;
// Length of the ordering key's prefix "NN-".
constexpr size_t kOrderPrefixLength = 3;

} // namespace

std::string ExtractComName(std::string_view description) {
    // Positions count characters, as the platform's texts do; a character of UTF-8 may take
    // several bytes. starts[k] is where character k begins, for the characters examined.
    std::vector<size_t> starts;
    starts.reserve(kExtractWindow + 1);
    size_t end = description.size();
    ForEachUtf8Character(description, Utf8Policy::LeadBytes,
                         [&](size_t at, const Utf8Character& c) {
                             if (!c.wellFormed) {
                                 return;
                             }
                             if (starts.size() < kExtractWindow) {
                                 starts.push_back(at);
                             } else if (end == description.size()) {
                                 end = at;
                             }
                         });
    const size_t count = starts.size();
    starts.push_back(end); // the end of the last character examined
    const auto isClose = [&](size_t k) { return k < count && description[starts[k]] == ')'; };
    const auto characters = [&](size_t first, size_t n) {
        return description.substr(starts[first], starts[first + n] - starts[first]);
    };
    for (size_t i = 0; i < count && i + 6 < kExtractWindow; ++i) {
        if (description.compare(starts[i], 4, "(COM") != 0) {
            continue;
        }
        if (isClose(i + 5)) {
            return "COM" + std::string(characters(i + 4, 1));
        }
        if (isClose(i + 6)) {
            return "COM" + std::string(characters(i + 4, 2));
        }
    }
    return {};
}

std::string PortOrderKey(std::string_view name, std::string_view text) {
    std::string key;
    if (name.size() == 4) {
        key = {'0', name[3]};
    } else if (name.size() == 5) {
        key = {name[3], name[4]};
    } else {
        key = "00";
    }
    key += '-';
    key += text;
    return key;
}

namespace {

// The list of descriptions follows from the descriptions found alone. A tick without a change
// finds the same ones as the tick before, and is given the list it gave then.
struct OrderedPorts {
    bool valid = false;
    std::vector<std::string> found;
    PortTexts descriptions;
    int count = 0;
};

void OrderPorts(const std::vector<std::string>& found, PortTexts& descriptions, int& count) {
    PortTexts keys;
    int stored = 0;
    for (const std::string& text : found) {
        if (stored == kPortListCapacity) {
            break;
        }
        if (CharacterCount(text) > kMaxDescriptionLength || text.find("COM") == std::string::npos) {
            continue;
        }
        // A description that names no port in brackets can neither be ordered nor opened.
        const std::string name = ExtractComName(text);
        if (name.empty()) {
            continue;
        }
        keys[static_cast<size_t>(stored++)] = PortOrderKey(name, text);
    }
    count = stored;
    int sorted = stored;
    SortSettingLines(kPortListCapacity, keys, sorted);
    for (size_t i = 0; i < descriptions.size(); ++i) {
        descriptions[i] = static_cast<int>(i) < sorted ? keys[i].substr(kOrderPrefixLength) : "";
    }
}

// The remote lines handed to the presence checker, and its change counter at the last query.
struct RemoteMemo {
    std::string tablePath;
    std::vector<std::string> paths;
    uint64_t generation = 0;
};

RemoteMemo& Remote() {
    static RemoteMemo memo;
    return memo;
}

// A change of a remote line's answer since the last query.
bool RemoteChanged() {
    const RemoteMemo& memo = Remote();
    return !memo.paths.empty() && RemotePresenceGeneration() != memo.generation;
}

// Remote lines are present as the presence checker has them; a query reads its answers only, so
// it makes no network traffic and never waits on the network.
void FollowRemoteLines(const DiscoveryRoots& roots, const std::vector<RemoteTableLine>& lines) {
    RemoteMemo& memo = Remote();
    if (memo.tablePath != roots.portTablePath) {
        memo = RemoteMemo{};
        memo.tablePath = roots.portTablePath;
    }
    std::vector<std::string> paths;
    paths.reserve(lines.size());
    for (const RemoteTableLine& line : lines) {
        paths.push_back(line.path);
    }
    if (paths != memo.paths) {
        WatchRemoteLines(paths);
        memo.paths = std::move(paths);
    }
    if (!memo.paths.empty()) {
        memo.generation = RemotePresenceGeneration();
    }
}

// The present remote lines after the local ports; a name the list already has keeps its port.
void ListRemoteLines(const std::vector<RemoteTableLine>& lines,
                     std::vector<std::string>& friendlyNames) {
    std::vector<std::string> listed;
    listed.reserve(friendlyNames.size());
    for (const std::string& text : friendlyNames) {
        listed.push_back(ExtractComName(text));
    }
    for (const RemoteTableLine& line : lines) {
        RemoteAddress address;
        if (std::find(listed.begin(), listed.end(), line.name) != listed.end() ||
            !ParseRemoteAddress(line.path, address) || !RemoteLinePresent(line.path)) {
            continue;
        }
        listed.push_back(line.name);
        friendlyNames.push_back(RemoteDescription(address, line.name));
    }
}

} // namespace

bool QueryPresentPorts(const DiscoveryRoots& roots, std::vector<std::string>& friendlyNames) {
    std::vector<RemoteTableLine> remoteLines;
    if (!QueryLocalPorts(roots, friendlyNames, remoteLines)) {
        return false;
    }
    FollowRemoteLines(roots, remoteLines);
    ListRemoteLines(remoteLines, friendlyNames);
    return true;
}

PortEventSources PortDiscoveryEvents(const DiscoveryRoots& roots) {
    PortEventSources sources = LocalPortEvents(roots);
    if (sources.descriptors.empty()) {
        return sources; // no events can be had: every discovery scans
    }
    sources.scanDue = sources.scanDue || RemoteChanged();
    if (!Remote().paths.empty() && RemotePresenceEventFd() >= 0) {
        sources.descriptors.push_back(RemotePresenceEventFd());
    }
    return sources;
}

bool TakePortEvents(const DiscoveryRoots& roots) {
    // The presence checker's announcement is read here, so it can announce the next change.
    if (RemotePresenceEventFd() >= 0) {
        uint64_t count = 0;
        while (read(RemotePresenceEventFd(), &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
    const bool local = TakeLocalPortEvents(roots);
    return local || RemoteChanged();
}

bool CheckRemotePorts(int limitMs) {
    return CheckRemoteLines(limitMs);
}

int PortScanCount() {
    return LocalPortScanCount();
}

void DiscoverPorts(const DiscoveryRoots& roots, PortTexts& descriptions, int& count) {
    std::vector<std::string> found;
    if (!QueryPresentPorts(roots, found)) {
        return;
    }
    thread_local OrderedPorts last;
    if (!last.valid || found != last.found) {
        OrderPorts(found, last.descriptions, last.count);
        last.found = std::move(found);
        last.valid = true;
    }
    descriptions = last.descriptions;
    count = last.count;
}

void DiscoverPorts(int& count) {
    DiscoverPorts(PortRoots, PortDescriptions, count);
}

PortEventSources PortDiscoveryEvents() {
    return PortDiscoveryEvents(PortRoots);
}

bool TakePortEvents() {
    return TakePortEvents(PortRoots);
}

void BuildPortNames(int n, const PortTexts& descriptions, PortTexts& names) {
    if (n < 0) {
        n = 0;
    }
    if (n > kPortListCapacity) {
        n = kPortListCapacity;
    }
    PortTexts keys;
    for (int i = 0; i < n; ++i) {
        const std::string name = ExtractComName(descriptions[static_cast<size_t>(i)]);
        keys[static_cast<size_t>(i)] = name.empty() ? std::string() : PortOrderKey(name, name);
    }
    int sorted = n;
    SortSettingLines(kPortListCapacity, keys, sorted);
    for (size_t i = 0; i < names.size(); ++i) {
        names[i] = static_cast<int>(i) < sorted ? keys[i].substr(kOrderPrefixLength) : "";
    }
}

void BuildPortNames(int n, PortTexts& names) {
    BuildPortNames(n, PortDescriptions, names);
}

bool DiscoverPortList(const DiscoveryRoots& roots, PortList& list) {
    int count = -1;
    PortTexts descriptions;
    DiscoverPorts(roots, descriptions, count);
    if (count < 0) {
        return false;
    }
    list.count = count;
    list.descriptions = descriptions;
    BuildPortNames(count, list.descriptions, list.names);
    return true;
}
