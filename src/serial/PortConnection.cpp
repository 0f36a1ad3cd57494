/*
 * Pairs each opening or closing of a session's handle with an update of its connected flag. The
 * operations that open a port close the old handle first and close again after a failed attempt.
 * Their result compares the flag before and after, not the outcome.
 */
#include "serial/PortConnection.h"

namespace {

// Sets the flag and tells whether it moved.
bool SetConnected(PortSession& session, bool connected) {
    const bool changed = session.connected != connected;
    session.connected = connected;
    return changed;
}

} // namespace

bool PortConnected(const PortSession& session) {
    return session.connected;
}

bool ReleasePort(PortSession& session) {
    ClosePort(session);
    return SetConnected(session, false);
}

bool ReopenPort(const SettingsRecord& settings, PortSession& session) {
    const bool was = session.connected;
    ClosePort(session);
    session.connected = ConnectPort(settings, session);
    if (!session.connected) {
        // An open whose configuration failed keeps its handle; nothing is held for a port
        // that is not in use.
        ClosePort(session);
    }
    // A connected port that reconnects gives false, although its handle was closed and opened anew
    // in between.
    return session.connected != was;
}

bool SwitchPort(SettingsRecord& settings, const std::string& port, PortSession& session) {
    const bool was = session.connected;
    ClosePort(session);
    // Connecting with a copy leaves the caller's COM_PORT untouched until the new port is open.
    SettingsRecord chosen = settings;
    chosen.COM_PORT = port;
    session.connected = ConnectPort(chosen, session);
    if (session.connected) {
        settings = std::move(chosen);
    } else {
        ClosePort(session);
    }
    return session.connected != was;
}

bool ResetConnection(const SettingsRecord& settings, PortSession& session) {
    if (ResetPort(settings, session)) {
        return SetConnected(session, true);
    }
    // Also lowers the flag, so the result is true only if it was still up.
    return ReleasePort(session);
}

bool OpenNamedPort(const SettingsRecord& settings, PortSession& session) {
    ClosePort(session);
    if (OpenPort(settings, session)) {
        return SetConnected(session, true);
    }
    return ReleasePort(session);
}
