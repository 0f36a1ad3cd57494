/*
 * Maps the outcome of one exchange to a process exit status, reduces several statuses to one, and
 * builds the help and version texts. A response status is looked up in a small table; the statuses
 * of one run are then combined by first failure, those of several ports by their rank in the
 * worst-first list. The help text prints its statuses and their ranking from the same tables, so
 * an edit to a table changes the text with it. No function here keeps state between calls.
 */
#include "send/SendExit.h"

#include "terminal/Framing.h"

#ifndef VEXAL_VERSION
// Used when the build does not define the macro; --version then prints "vexal-send unknown". A
// build that does define it has to pass a quoted string, because SendVersionText appends it to a
// std::string and a bare number would not compile.
#define VEXAL_VERSION "unknown"
#endif

// The help prints these rows in the order they stand here, so a new status belongs at its
// ascending place. The array length is written out: a row too many does not compile, but a row too
// few leaves a zeroed entry at the end, which would be listed as status 0 with no meaning.
const std::array<ExitStatusRow, 11> kExitStatusTable = {{
    {ExitOk, "every exchange ended well"},
    {ExitTimeout, "response time-out (\"Error: Response Timeout Error\")"},
    {ExitNoData, "no data (\"Error: Received Invalid Data\")"},
    {ExitOverflow, "reply longer than COM_BUF (\"Error: Receive Buffer Overflow ...\")"},
    {ExitCommError, "communication error: the read failed or the device vanished"},
    {ExitPortUnavailable, "the port cannot be opened: none configured, not in the port table, "
                          "absent, or refused"},
    {ExitPortInUse, "the port is in use: another program holds it, or Vexal holds it and "
                    "cannot share it (--direct, another user's Vexal, too many clients)"},
    {ExitBadArguments, "bad arguments, a bad script, a log that cannot be opened, a --junit "
                       "file whose folder does not exist, or a command too long to send (its "
                       "frame over 1023 bytes)"},
    {ExitOutputFailed, "standard output (or the --junit or --log file) could not be written"},
    {ExitExpectFailed, "a reply did not meet its expectation (--expect, --script)"},
    {ExitVexalNoAnswer, "the running Vexal holding the port did not answer within the "
                        "response time-out plus 5 s (its window stopped?)"},
}};

// Rank is position, not numeric value: 10 stands between 6 and 5, and 9 comes after 1. A new
// status needs a place here as well as a row in kExitStatusTable.
const std::array<int, 11> kExitStatusesWorstFirst = {
    ExitOutputFailed,    ExitBadArguments, ExitPortInUse, ExitVexalNoAnswer,
    ExitPortUnavailable, ExitCommError,    ExitOverflow,  ExitNoData,
    ExitTimeout,         ExitExpectFailed, ExitOk,
};
// This compares the lengths only. That each status appears exactly once has to be kept by hand,
// since one listed twice in place of another would still compile.
static_assert(kExitStatusesWorstFirst.size() == kExitStatusTable.size());

namespace {

struct ResponseExit {
    int responseStatus;
    int exitStatus;
};

// The order of the rows does not matter, because the lookup compares the status itself. Two
// response statuses share ExitCommError, so an exit status of 4 does not tell an aborted exchange
// from a failed one. Exit statuses without a row, such as ExitExpectFailed, have to be set by the
// caller.
constexpr std::array<ResponseExit, 6> kResponseExits = {{
    {StatusOk, ExitOk},
    {StatusTimeout, ExitTimeout},
    {StatusNoData, ExitNoData},
    {StatusOverflow, ExitOverflow},
    {StatusCommError, ExitCommError},
    // Esc in the running Vexal that ran the exchange, or a signal that ended the run.
    {StatusAborted, ExitCommError},
}};

} // namespace

int ExitStatusOfResponse(int responseStatus) {
    for (const ResponseExit& row : kResponseExits) {
        if (row.responseStatus == responseStatus) {
            return row.exitStatus;
        }
    }
    // A status without a row must not pass as success, so it ends as a failure.
    return ExitCommError;
}

// Meant to be folded over the exchanges in order, starting from ExitOk. With results 0, 1, 4 the
// value goes 0, 1, 1: the time-out stays and the later communication error does not replace it.
// Swapping the arguments would make the last failure win.
int CombineExitStatus(int sofar, int next) {
    return sofar != ExitOk ? sofar : next;
}

// Walks the list from the worst end and returns the first status equal to either argument, so the
// order of the arguments does not matter for listed statuses. For 1 and 9 the result is 1, and for
// 10 and 6 it is 6, which a plain maximum would get wrong.
int WorseExitStatus(int a, int b) {
    for (const int status : kExitStatusesWorstFirst) {
        if (status == a || status == b) {
            return status;
        }
    }
    // Reached only when neither value is in the list; a listed value has already won against an
    // unlisted one.
    return a;
}

// Starts with the fixed text, whose last line is the heading of the exit statuses, so the loop
// over the table has to follow it directly. Backslashes are doubled in the literal: the --escapes
// entry prints as \xNN, not as a decoded byte.
std::string SendHelpText() {
    std::string text =
        "usage: vexal-send [OPTION...] [--] [COMMAND...]\n"
        "       vexal-send [OPTION...] --script FILE\n"
        "       vexal-send --list [--check]\n"
        "\n"
        "Sends each COMMAND (or, with none given, each line of standard input) to the serial\n"
        "port exactly as Vexal's terminal screen does: framed with DELIMITER, one reply read\n"
        "with the port's time-outs, judged against COM_BUF and the response time-out. The\n"
        "reply goes to standard output as the operation log renders it (control bytes by\n"
        "name, one line per CR-separated line, no cutting to the screen width); the status\n"
        "line of a failed exchange goes to standard error.\n"
        "\n"
        "  --port COMn        use this port instead of COM_PORT (resolved through ports.conf);\n"
        "                     given again, run on every port named at the same time\n"
        "  --ports LIST       the ports to run on, as COM1,COM3-COM9 (with --port as well)\n"
        "  --wait-port SECONDS  wait up to SECONDS for a port that is not present yet (each\n"
        "                     port on its own); then exit 5 as for an absent port\n"
        "  --config FILE.vxl  take the settings from this file instead of the working copy\n"
        "                     (Vexal.ini in the settings folder)\n"
        "  --raw              write the reply bytes as received instead of the rendering\n"
        "  --log FILE         append one JSON line per exchange to FILE (time, port, command,\n"
        "                     reply, reply_hex, status, round_trip_us, ended_by)\n"
        "  --expect REGEX     every reply must match REGEX (ECMAScript, searched in the\n"
        "                     rendered reply, lines joined by line feeds)\n"
        "  --script FILE      run the steps of FILE (send, expect, match, status, wait,\n"
        "                     repeat N ... end, # comments); results as TAP on standard output\n"
        "  --junit FILE       write the results as JUnit XML to FILE, one test case each\n"
        "  --repeat N         run the commands (or the script) N times\n"
        "  --interval MS      pause MS milliseconds between two exchanges\n"
        "  --period MS        start an exchange every MS milliseconds, on a fixed schedule\n"
        "                     (one that cannot start at its time starts late, once; --stats\n"
        "                     counts the periods missed)\n"
        "  --stats            counts, min / median / p95 / p99 / max round trip and a\n"
        "                     histogram on standard error at the end (also on SIGINT)\n"
        "  --until-delimiter  a reply ends at its first complete delimiter (as DELIMITER\n"
        "                     says), a full buffer or the time-outs, without the 50 ms pause\n"
        "  --line-buffered    write each reply out at once also when standard output is a\n"
        "                     pipe or a file (there replies are otherwise written in blocks:\n"
        "                     at the latest 20 ms after the reply, or before the next wait)\n"
        "  --escapes          decode \\xNN, \\r, \\n, \\t and \\\\ in commands and script lines\n"
        "  --list             print the present ports, one line each: the name, a tab, and\n"
        "                     the description (\"RFC 2217 - HOST:PORT (COM5)\" for a port on\n"
        "                     another machine); then exit. A device the port table has no\n"
        "                     line for yet gets its number as Vexal gives it, recorded in the\n"
        "                     table, so --port can name it. Remote lines are listed without\n"
        "                     connecting to their servers\n"
        "  --check            with --list: connect to each remote line's server first (which\n"
        "                     opens its device) and list only those that take the connection\n"
        "  --direct           never share the port with a running Vexal (exit 6 while it\n"
        "                     holds the port)\n"
        "  --help, --version  print this text or the version and exit\n"
        "\n"
        "The port is opened for exclusive use and released on every path, SIGINT, SIGTERM,\n"
        "SIGHUP and SIGPIPE included (the program then ends by that signal). Only the files\n"
        "of --log and --junit are written, and the port table's lines for new hardware\n"
        "ports. See vexal-send(1) for the script and log formats.\n"
        "A port-table line COMn=rfc2217://HOST:PORT or COMn=tcp://HOST:PORT names a port on\n"
        "another machine (an RFC 2217 or raw TCP server such as ser2net).\n"
        "When the running Vexal of the same user holds the port, the exchanges go through\n"
        "it instead (unless --direct): queued behind the user's own commands and shown in\n"
        "its operation log, with the same output and exit statuses.\n"
        "\n"
        "With several ports, every line of output begins with its port (\"COM3: \"), a\n"
        "script's TAP holds one subtest per port, --junit one testsuite per port, --stats\n"
        "counts each port and all of them, and a last line on standard error says how many\n"
        "ports passed. A port that cannot be opened fails alone; the others run on.\n"
        "\n"
        "Exit status (the first failed exchange decides; later commands are still sent):\n";
    for (const ExitStatusRow& row : kExitStatusTable) {
        // The numbers right-aligned, so every meaning starts in one column.
        const std::string number = std::to_string(row.status);
        // Pads the number to four columns: "0" gets three spaces and "10" two. The subtraction is
        // unsigned, so a status of more than four characters would wrap to a huge count and make
        // the string constructor throw.
        text +=
            std::string(4 - number.size(), ' ') + number + "  " + std::string(row.meaning) + "\n";
    }
    // No space after the colon, since the loop puts one before each number. The line ends as
    // "worst first: 8 7 6 10 5 4 3 2 1 9 0."
    text += "With several ports, the worst port's status, worst first:";
    for (const int status : kExitStatusesWorstFirst) {
        text += " " + std::to_string(status);
    }
    text += ".\n";
    return text;
}

std::string SendVersionText() {
    return std::string("vexal-send ") + VEXAL_VERSION + "\n";
}
