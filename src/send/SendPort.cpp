#include "send/SendPort.h"

#include "send/SendExit.h"
#include "serial/PortConnection.h"
#include "serial/PortNames.h"
#include "serial/SerialGlobals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The longest --list --check waits for the remote lines: each check's own limit and a margin.
constexpr int kListCheckLimitMs = 3000;

struct RemoteFailureRow {
    int error;
    const char* text;
};

// What a failed connect to a port server says, by the errno of the step that failed.
constexpr RemoteFailureRow kRemoteFailures[] = {
    {ECONNREFUSED, "did not take the connection"},
    {ETIMEDOUT, "did not answer"},
    {EPROTO, "took the connection and did not negotiate RFC 2217"},
    {EHOSTUNREACH, "could not be reached (the name did not resolve, or no route)"},
    {ENETUNREACH, "could not be reached (no route)"},
    {0, "did not set the line parameters"},
};

std::string RemoteFailureText(int error) {
    for (const RemoteFailureRow& row : kRemoteFailures) {
        if (row.error == error) {
            return row.text;
        }
    }
    return std::string("could not be connected to: ") + std::strerror(error);
}

} // namespace

int DiagnoseOpenFailure(const std::string& path, std::string& message) {
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        if (error == EBUSY) {
            message = "in use: Vexal or another program holds " + path;
            return ExitPortInUse;
        }
        if (error == ENOENT || error == ENXIO || error == ENODEV) {
            message = "not present: " + path + " does not exist (device unplugged?)";
        } else {
            message = "cannot open " + path + ": " + std::strerror(error);
        }
        return ExitPortUnavailable;
    }
    int status = ExitPortUnavailable;
    termios state{};
    // A device can open and still be locked by another holder, so the lock is tried before the
    // device is questioned. The last branch is reached by elimination: open, lock and tcgetattr
    // all worked.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        message = "in use: Vexal or another program holds " + path;
        status = ExitPortInUse;
    } else if (tcgetattr(fd, &state) != 0) {
        message = path + " is not a serial device";
    } else {
        message = "the line parameters of " + path + " could not be set";
    }
    close(fd); // the flock taken here, if any, goes with it
    return status;
}

bool RecordPresentPorts(const std::string& tablePath, PortList& list, DiscoveryRoots roots) {
    roots.portTablePath = tablePath;
    roots.events = PortEvents::Scan;
    return !tablePath.empty() && DiscoverPortList(roots, list);
}

std::string ListPresentPorts(const std::string& tablePath, DiscoveryRoots roots, bool check) {
    PortList list;
    RecordPresentPorts(tablePath, list, roots);
    if (check) {
        CheckRemotePorts(kListCheckLimitMs);
        RecordPresentPorts(tablePath, list, roots);
    }
    std::string text;
    for (int i = 0; i < list.count; ++i) {
        text += list.names[static_cast<size_t>(i)] + "\t" +
                list.descriptions[static_cast<size_t>(i)] + "\n";
    }
    return text;
}

int OpenSendPort(const SettingsRecord& settings, const std::string& tablePath, PortSession& session,
                 std::string& devicePath, std::string& message) {
    const std::string& name = settings.COM_PORT;
    if (name == "NONE" || name.empty()) {
        message = "no port chosen (COM_PORT is NONE): give --port COMn";
        return ExitPortUnavailable;
    }
    devicePath.clear();
    // A hardware port Vexal has not numbered yet gets its number now, as Vexal would give it.
    PortList present;
    if (tablePath.empty() || (!LookUpPortPath(tablePath, name, devicePath) &&
                              !(RecordPresentPorts(tablePath, present) &&
                                LookUpPortPath(tablePath, name, devicePath)))) {
        std::string line;
        std::string why;
        if (!tablePath.empty() && FindMalformedPortLine(tablePath, name, line, why)) {
            message = name + ": the port table's line \"" + line + "\" is malformed: " + why +
                      " (" + tablePath + ")";
        } else {
            message =
                name + ": not in the port table " + (tablePath.empty() ? "(none)" : tablePath);
        }
        return ExitPortUnavailable;
    }
    // Set once by a run of several ports before their threads start; written only on a change.
    if (PortRoots.portTablePath != tablePath) {
        PortRoots.portTablePath = tablePath;
    }
    // A failed open keeps no handle, whose lock would stand in the way of the diagnosis.
    OpenNamedPort(settings, session);
    if (PortConnected(session)) {
        return ExitOk;
    }
    if (const std::string hostPort = RemoteHostPortOf(devicePath); !hostPort.empty()) {
        message = name + ": the server at " + hostPort + " " +
                  RemoteFailureText(session.openError) + " (" + devicePath + ")";
        return ExitPortUnavailable;
    }
    const int status = DiagnoseOpenFailure(devicePath, message);
    message = name + ": " + message;
    return status;
}
