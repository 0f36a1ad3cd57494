// The command line of vexal-monitor.
#pragma once

#include <string>

struct MonitorOptions {
    std::string file;     // an exchange log to show and follow
    std::string port;     // a port of the monitor's own (COMn)
    bool vexal = false;   // the running Vexal (the default when neither file nor port)
    std::string poll;     // a command to poll from the start
    int intervalMs = -1;  // -1: the saved period
    long long count = -1; // -1: the saved count
    long long durationMs = -1;
    std::string log;    // every exchange shown appended to this file (JSON lines)
    std::string values; // the value expression; empty: the saved one
    bool valuesGiven = false;
    bool help = false;
    bool version = false;
};

// False with a one-line reason for arguments that cannot be used.
bool ParseMonitorArgs(int argc, const char* const* argv, MonitorOptions& options,
                      std::string& error);
std::string MonitorHelpText();
