// The ports of this machine: the hardware serial ports of sysfs (numbered in the port table as
// they come) and the table's hand-added device paths, with the watch that says when to look
// again. The table's remote lines are handed to the discovery facade, which lists them.
#pragma once

#include "serial/DiscoveryTypes.h"

#include <string>
#include <vector>

// An entry of the port table that names a port on another machine.
struct RemoteTableLine {
    std::string name;
    std::string path;
};

// Friendly names of the local ports, each ending in "(COMn)", in enumeration order, and the
// table's remote entries in table order. A query without an event since the last one gives its
// answer again without scanning. False when the device list cannot be read at all
// (sysRoot/class/tty missing).
bool QueryLocalPorts(const DiscoveryRoots& roots, std::vector<std::string>& friendlyNames,
                     std::vector<RemoteTableLine>& remoteLines);
// The local sources of PortDiscoveryEvents and TakePortEvents (PortDiscovery.h).
PortEventSources LocalPortEvents(const DiscoveryRoots& roots);
bool TakeLocalPortEvents(const DiscoveryRoots& roots);
// The scans QueryLocalPorts has run in this process.
int LocalPortScanCount();
