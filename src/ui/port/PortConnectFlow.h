// The connect flow shared by the COM port number window and the detailed COM port list: the
// port is released, the chosen one opened with the settings in force, and on success the choice
// becomes COM_PORT in memory and in the settings file; on failure the previous port is reopened
// without a word. The windows show their own captions on the way.
#pragma once

#include <functional>
#include <string>

struct PortConnectSteps {
    // Called before the 500 ms pause: the window shows " Connecting Port ... ".
    std::function<void()> showConnecting;
    // Called once the port is open, before the message: the window shows the new port.
    std::function<void()> showConnected;
};

// Connects port (a name of the port list) as the configured port. True when it is open and
// stored; false after the error message, with the previous COM_PORT reopened silently. On success
// the windows that show the port are asked to refresh (RaisePortViewRefreshRequests); when the
// previous port cannot be reopened, every window is (RaiseWindowRefreshRequests).
bool ConnectChosenPort(const std::string& port, const PortConnectSteps& steps);
