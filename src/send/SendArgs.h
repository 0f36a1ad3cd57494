// The command line of vexal-send:
//   vexal-send [--port COMn] [--config FILE.vxl] [--raw] [--direct] [--] [COMMAND...]
#pragma once

#include <string>
#include <vector>

struct SendOptions {
    std::string port;       // --port: overrides COM_PORT of the settings; empty: no override
    std::string configPath; // --config: this settings file instead of the working copy
    bool raw = false;       // --raw: the reply bytes as received instead of the log's rendering
    // --direct: never exchange through a running Vexal that holds the port
    bool direct = false;
    bool help = false;
    bool version = false;
    // True when COMMAND arguments were given; otherwise the commands are the lines of standard
    // input.
    bool commandsGiven = false;
    std::vector<std::string> commands;
};

// Options are recognised anywhere before "--"; every other argument, and every argument after
// "--", is one command. False with a one-line reason for an unknown option, a missing or empty
// value, or a --port value that is no port name (COM plus one or two characters).
bool ParseSendArgs(int argc, const char* const* argv, SendOptions& options, std::string& error);
