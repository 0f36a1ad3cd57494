// The connected state of a port session and every change of it. Outside the serial layer these
// are the only writers of PortSession::connected and the only code that lets go of the handle:
// each operation leaves the flag true exactly when the handle it opened is in use, and tells
// whether the flag changed, so that the caller raises the refresh requests of the windows that
// show the port. Standard C++ only; usable with or without windows.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

// Whether the session's port is connected (open and in use).
bool PortConnected(const PortSession& session);

// Lets go of the port: a read still waiting is cancelled, the handle (also one kept from a port
// that vanished or failed to configure) is closed, and connected falls. True when the port was
// connected.
bool ReleasePort(PortSession& session);

// Releases whatever the session holds and connects settings.COM_PORT when it is among the
// session's port names (ConnectPort); connected is the outcome, and a failed attempt keeps no
// handle. True when connected changed.
bool ReopenPort(const SettingsRecord& settings, PortSession& session);

// Releases the port in use and connects `port` with the rest of settings instead. On success
// settings.COM_PORT becomes port; on failure nothing is held, connected is false and settings
// keep the previous port, for the caller to reopen when it has told the user. True when
// connected changed.
bool SwitchPort(SettingsRecord& settings, const std::string& port, PortSession& session);

// Purges, closes and reconnects the port in use with settings (ResetPort). When that fails the
// port is released, since a failed reset leaves no usable handle. True when connected changed
// (the reset failed on a connected port).
bool ResetConnection(const SettingsRecord& settings, PortSession& session);

// Opens settings.COM_PORT without looking at the session's port names (the port table alone
// says where it is), for a program that has no port list. A failed open keeps no handle, so no
// lock stays behind. True when connected changed.
bool OpenNamedPort(const SettingsRecord& settings, PortSession& session);
