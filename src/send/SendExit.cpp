#include "send/SendExit.h"

#include "terminal/Framing.h"

#ifndef VEXAL_VERSION
#define VEXAL_VERSION "unknown"
#endif

const std::array<ExitStatusRow, 9> kExitStatusTable = {{
    {ExitOk, "every exchange ended well"},
    {ExitTimeout, "response time-out (\"Error: Response Timeout Error\")"},
    {ExitNoData, "no data (\"Error: Received Invalid Data\")"},
    {ExitOverflow, "reply longer than COM_BUF (\"Error: Receive Buffer Overflow ...\")"},
    {ExitCommError, "communication error: the read failed or the device vanished"},
    {ExitPortUnavailable, "the port cannot be opened: none configured, not in the port table, "
                          "absent, or refused"},
    {ExitPortInUse, "the port is in use: Vexal or another program holds it"},
    {ExitBadArguments, "bad arguments"},
    {ExitOutputFailed, "standard output could not be written"},
}};

namespace {

struct ResponseExit {
    int responseStatus;
    int exitStatus;
};

constexpr std::array<ResponseExit, 6> kResponseExits = {{
    {StatusOk, ExitOk},
    {StatusTimeout, ExitTimeout},
    {StatusNoData, ExitNoData},
    {StatusOverflow, ExitOverflow},
    {StatusCommError, ExitCommError},
    // No Esc key here: an exchange ends this way only when a signal ended the run.
    {StatusAborted, ExitCommError},
}};

} // namespace

int ExitStatusOfResponse(int responseStatus) {
    for (const ResponseExit& row : kResponseExits) {
        if (row.responseStatus == responseStatus) {
            return row.exitStatus;
        }
    }
    return ExitCommError;
}

int CombineExitStatus(int sofar, int next) {
    return sofar != ExitOk ? sofar : next;
}

std::string SendHelpText() {
    std::string text =
        "usage: vexal-send [--port COMn] [--config FILE.vxl] [--raw] [--direct] [--]\n"
        "                  [COMMAND...]\n"
        "\n"
        "Sends each COMMAND (or, with none given, each line of standard input) to the serial\n"
        "port exactly as Vexal's terminal screen does: framed with DELIMITER, one reply read\n"
        "with the port's time-outs, judged against COM_BUF and the response time-out. The\n"
        "reply goes to standard output as the operation log renders it (control bytes by\n"
        "name, one line per CR-separated line, no cutting to the screen width); the status\n"
        "line of a failed exchange goes to standard error.\n"
        "\n"
        "  --port COMn        use this port instead of COM_PORT (resolved through ports.conf)\n"
        "  --config FILE.vxl  take the settings from this file instead of the working copy\n"
        "                     (Vexal.ini in the settings folder)\n"
        "  --raw              write the reply bytes as received instead of the rendering\n"
        "  --direct           refuse to share the port with a running Vexal (exit 6 while\n"
        "                     it holds the port)\n"
        "  --help, --version  print this text or the version and exit\n"
        "\n"
        "The port is opened for exclusive use and released on every path, SIGINT and SIGTERM\n"
        "included (the program then ends by that signal). No file is ever written.\n"
        "When the running Vexal of the same user holds the port, the exchanges go through\n"
        "it instead (unless --direct): queued behind the user's own commands and shown in\n"
        "its operation log, with the same output and exit statuses.\n"
        "\n"
        "Exit status (the first failed exchange decides; later commands are still sent):\n";
    for (const ExitStatusRow& row : kExitStatusTable) {
        text += "  " + std::to_string(row.status) + "  " + std::string(row.meaning) + "\n";
    }
    return text;
}

std::string SendVersionText() {
    return std::string("vexal-send ") + VEXAL_VERSION + "\n";
}
