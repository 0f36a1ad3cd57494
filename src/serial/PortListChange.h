// What a change in the number of present ports means for the configured port: the port watch
// compares the list before and after and acts on the answer.
#pragma once

#include "serial/PortSession.h"

#include <array>
#include <string>
#include <string_view>

enum class PortListChangeKind {
    Nothing,            // nothing for the configured port
    ConfiguredPortGone, // fewer ports, connected, and the configured port is no longer listed
    ConfiguredPortBack, // more ports, not connected, and the first new name is the configured one
};

struct PortListChange {
    PortListChangeKind kind = PortListChangeKind::Nothing;
    std::string port; // the returning port for ConfiguredPortBack
};

using PortNameList = std::array<std::string, kPortNameCapacity>;

// Compares the port names before (oldCount, oldNames) and after (newCount, newNames) a change of
// the count. The new port is the first entry, over the whole list, whose name differs.
PortListChange ComparePortLists(int oldCount, const PortNameList& oldNames, int newCount,
                                const PortNameList& newNames, bool connected,
                                std::string_view configuredPort);
