// Discovery of the present COM ports: their descriptions ("FT232R USB UART - ttyUSB0 (COM3)")
// and the port names derived from them, in ascending port-number order.
#pragma once

#include "serial/DiscoveryTypes.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kPortListCapacity = 100;
// Longest description kept; a longer one is skipped.
inline constexpr int kMaxDescriptionLength = 259;
// The detailed port list shows at most this many ports.
inline constexpr int kDetailedListMaxPorts = 30;

using PortTexts = std::array<std::string, kPortListCapacity>;

// The result of one discovery: count, names and descriptions, entry i of names belonging to
// entry i of descriptions.
struct PortList {
    int count = 0;
    PortTexts names;
    PortTexts descriptions;
};

// "COM" plus the one or two characters between "(COM" and the next ")" among the first 256
// characters; empty when there is no such pattern.
std::string ExtractComName(std::string_view description);
// The two-digit prefix of a port name (0 and the fourth character, or the fourth and fifth),
// a minus sign, and the text.
std::string PortOrderKey(std::string_view name, std::string_view text);

// The platform query: friendly names of the present serial ports, each ending in "(COMn)", in
// enumeration order. Assigns numbers to new devices in the port table. False when the device
// list cannot be read at all (sysRoot/class/tty missing).
bool QueryPresentPorts(const DiscoveryRoots& roots, std::vector<std::string>& friendlyNames);
// How a caller that runs discovery now and then learns when the next one may find a change:
// scanDue when it must look anyway (no events can be had, a query with other roots, or an event
// already taken), else only once one of the descriptors (kernel uevents, file events) turns
// readable. A readable descriptor is drained by the next query, not by the caller.
PortEventSources PortDiscoveryEvents(const DiscoveryRoots& roots);
// The same on PortRoots (SerialGlobals.h).
PortEventSources PortDiscoveryEvents();
// Reads the events that came for roots without scanning: true when one of them may change the
// port list (the next query then scans, and scanDue says so), false when they were all about
// other files. True as well when roots are not the ones being watched.
bool TakePortEvents(const DiscoveryRoots& roots);
bool TakePortEvents();
// The scans QueryPresentPorts has run in this process; a query that reused the last list does
// not count (for tests and benchmarks).
int PortScanCount();

// Fills descriptions (at most 100 that contain "COM", ordered by port number, the rest emptied)
// and count. When the query fails, both are left unchanged.
void DiscoverPorts(const DiscoveryRoots& roots, PortTexts& descriptions, int& count);
// The same on PortRoots and PortDescriptions (SerialGlobals.h).
void DiscoverPorts(int& count);

// names[i] = ExtractComName(descriptions[i]) for i < n, then ordered by port number.
void BuildPortNames(int n, const PortTexts& descriptions, PortTexts& names);
// The same from PortDescriptions.
void BuildPortNames(int n, PortTexts& names);

// Connects to every remote line of the last query's table now, side by side, and waits at most
// limitMs for their answers; the next query lists the lines whose server took the connection.
// Every such connection makes the server open its device: for a listing asked for, never for
// the tick. False at the limit.
bool CheckRemotePorts(int limitMs);

// DiscoverPorts + BuildPortNames into one PortList (list unchanged when the query fails).
bool DiscoverPortList(const DiscoveryRoots& roots, PortList& list);
