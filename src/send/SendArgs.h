// The command line of vexal-send:
//   vexal-send [--port COMn]... [--ports LIST] [--wait-port SECONDS] [--config FILE.vxl]
//              [--raw] [--log FILE] [--expect REGEX]
//              [--script FILE] [--junit FILE] [--repeat N] [--interval MS | --period MS]
//              [--stats] [--until-delimiter] [--line-buffered] [--escapes] [--direct]
//              [--] [COMMAND...]
#pragma once

#include <string>
#include <vector>

struct SendOptions {
    std::string port; // the first of ports; empty: no override
    // --port (repeatable) and --ports COM1,COM3-COM9: the ports to run on, each once, in the
    // order first named; every port runs the same commands or script at the same time. Empty:
    // COM_PORT of the settings.
    std::vector<std::string> ports;
    long long waitPortSeconds = 0; // --wait-port: wait this long for an absent port; 0: not
    std::string configPath;        // --config: this settings file instead of the working copy
    bool raw = false;    // --raw: the reply bytes as received instead of the log's rendering
    std::string logPath; // --log: the exchange log (JSON Lines) to append to
    std::string expect;  // --expect: a regular expression every reply must match
    bool expectGiven = false;
    std::string scriptPath;      // --script: the steps of this file instead of commands
    std::string junitPath;       // --junit: the results as JUnit XML in this file
    long long repeat = 1;        // --repeat: run the commands (or the script) this many times
    long long intervalMs = 0;    // --interval: pause between two exchanges
    long long periodMs = 0;      // --period: exchanges start every periodMs; 0: no schedule
    bool stats = false;          // --stats: round-trip statistics on standard error at the end
    bool untilDelimiter = false; // --until-delimiter: a reply ends at its delimiter
    bool lineBuffered = false;   // --line-buffered: each reply written out at once, also to a pipe
    bool escapes = false;        // --escapes: \xNN, \r, \n, \t, \\ in commands
    bool list = false;           // --list: print the present ports of the port table and exit
    bool check = false;          // --check (with --list): connect to each remote line first
    bool direct = false;         // --direct: never exchange through a running Vexal
    bool help = false;
    bool version = false;
    // True when COMMAND arguments were given; otherwise the commands are the lines of standard
    // input.
    bool commandsGiven = false;
    std::vector<std::string> commands;
};

// Options are recognised anywhere before "--"; every other argument, and every argument after
// "--", is one command. False with a one-line reason for an unknown option, a missing or empty
// value, a --port value that is no port name (COM plus one or two characters), a --ports item
// that is neither a port name nor an ascending range COMm-COMn, a count or time out of its
// range, a --expect that is no regular expression, --period with --interval, or --script with
// COMMAND arguments or --expect.
bool ParseSendArgs(int argc, const char* const* argv, SendOptions& options, std::string& error);
