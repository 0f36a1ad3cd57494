// Opening the port for vexal-send: as Vexal opens it (exclusive use, line parameters and
// time-outs of the settings), with a message that says why when it cannot be had.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

#include <string>

// Opens COM_PORT of settings on session, its path looked up in the port table at tablePath
// (to devicePath, also when the open then fails). ExitOk, or ExitPortUnavailable /
// ExitPortInUse with a one-line message. A failed open leaves no handle in the session. Reads
// the table only; nothing is written.
int OpenSendPort(const SettingsRecord& settings, const std::string& tablePath, PortSession& session,
                 std::string& devicePath, std::string& message);

// The present ports of the port table at tablePath, as Vexal's discovery finds them, one line
// each: "COMn", a tab, the description. The table is read only: a new device gets its number
// for this listing alone. A remote line is listed without a connection to its server (which
// would make the server open its device) unless check asks to connect to each first.
std::string ListPresentPorts(const std::string& tablePath, bool check = false);

// Why the device at path cannot be opened for exclusive use: ExitPortInUse when another open
// holds it (its flock, or TIOCEXCL), else ExitPortUnavailable; message names the cause.
int DiagnoseOpenFailure(const std::string& path, std::string& message);
