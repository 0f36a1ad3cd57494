// vexal-send on its ports: the run of the commands or the script on one port, or on several at
// once (one thread each, every port its own sequence of exchanges), with the opening of each
// port, the wait for a port that is not there yet (--wait-port) and the reports of all.
#pragma once

#include "send/SendArgs.h"
#include "send/SendScript.h"
#include "settings/SettingsRecord.h"

#include <string>
#include <vector>

struct SendPlaces {
    std::string tablePath; // the port table
};

// Runs options on the ports it names (COM_PORT of settings when none) and returns the exit
// status: the run's own for one port; for several, the worst port's by kExitStatusesWorstFirst.
// Installs the end-signal handlers; every port is released before it returns, also when a
// signal ended the run (SendEndSignal then says which).
int RunOnPorts(const SendOptions& options, const std::vector<ScriptStep>& steps,
               const SettingsRecord& settings, const SendPlaces& places);
