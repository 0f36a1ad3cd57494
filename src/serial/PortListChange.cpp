/*
 * Judges the configured port from two snapshots of the list; equal counts give Nothing even when
 * names differ.
 */
#include "serial/PortListChange.h"

PortListChange ComparePortLists(int oldCount, const PortNameList& oldNames, int newCount,
                                const PortNameList& newNames, bool connected,
                                std::string_view configuredPort) {
    if (newCount < oldCount && connected) {
        if (!IsPortInList(configuredPort, newCount, newNames)) {
            return {PortListChangeKind::ConfiguredPortGone, {}};
        }
        return {};
    }
    if (newCount > oldCount && !connected) {
        // Only the first difference counts: COM1, COM3 becoming COM1, COM2, COM3 stops at COM2, so
        // a configured COM3 gives Nothing.
        for (std::size_t i = 0; i < newNames.size(); ++i) {
            if (newNames[i] != oldNames[i]) {
                if (!newNames[i].empty() && newNames[i] == configuredPort) {
                    return {PortListChangeKind::ConfiguredPortBack, newNames[i]};
                }
                return {};
            }
        }
    }
    return {};
}
