// Opening the port for vexal-send: as Vexal opens it (exclusive use, line parameters and
// time-outs of the settings), with a message that says why when it cannot be had.
#pragma once

#include "serial/DiscoveryTypes.h"
#include "serial/PortDiscovery.h"
#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

#include <string>

// Opens COM_PORT of settings on session, its path looked up in the port table at tablePath
// (to devicePath, also when the open then fails). ExitOk, or ExitPortUnavailable /
// ExitPortInUse with a one-line message. A failed open leaves no handle in the session. A name
// the table lacks is looked up again after the present hardware ports have been numbered and
// recorded (RecordPresentPorts), so a port --list shows can be used before Vexal ever ran.
int OpenSendPort(const SettingsRecord& settings, const std::string& tablePath, PortSession& session,
                 std::string& devicePath, std::string& message);

// Finds the present ports as Vexal's discovery does, and as it does numbers every hardware port
// the port table at tablePath has no line for yet (the lowest free number) and records it there
// (the file replaced whole under the table's lock; the other lines kept). roots: the sysfs and
// /dev trees, the machine's unless a test gives its own. False when the ports cannot be listed.
bool RecordPresentPorts(const std::string& tablePath, PortList& list, DiscoveryRoots roots = {});

// The present ports of the port table at tablePath (RecordPresentPorts), one line each:
// "COMn", a tab, the description. A remote line is listed without a connection to its server
// (which would make the server open its device) unless check asks to connect to each first.
std::string ListPresentPorts(const std::string& tablePath, DiscoveryRoots roots = {},
                             bool check = false);

// Why the device at path cannot be opened for exclusive use: ExitPortInUse when another open
// holds it (its flock, or TIOCEXCL), else ExitPortUnavailable; message names the cause.
int DiagnoseOpenFailure(const std::string& path, std::string& message);
