// Where port discovery looks and how it learns of changes: the types the discovery facade
// (PortDiscovery.h) and the scans of posix/ share. Standard C++ only.
#pragma once

#include <string>
#include <vector>

// How discovery learns that the ports may have changed.
enum class PortEvents {
    // From the kernel: uevents of tty devices when sysRoot is the kernel's sysfs, file events on
    // a tree of plain folders (a test's fake sysfs), and file events on the port table and on
    // the folders of the paths it names. A discovery without an event reuses the last list.
    // Where events cannot be had, discovery scans every time.
    Watch,
    // No events: every discovery scans.
    Scan,
};

// Where discovery looks. Tests point these at a fake tree in a temporary folder.
struct DiscoveryRoots {
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
    // The port table ports.conf (lines "COMn=PATH"); empty: no table, no ports.
    std::string portTablePath;
    PortEvents events = PortEvents::Watch;
    // False for a program that must never write the table (vexal-send): a device without a
    // line gets no number and is not listed.
    bool numberNewPorts = true;
};

// The descriptors that turn readable when the next discovery may find a change (see
// PortDiscoveryEvents in PortDiscovery.h).
struct PortEventSources {
    bool scanDue = true;
    std::vector<int> descriptors;
    // Changes whenever the descriptors are opened anew (the same numbers may come back).
    int generation = 0;
};
