// The exit statuses of vexal-send: one for each way an exchange can fail, and one each for a
// port that cannot be had, for bad arguments and for output that cannot be written.
#pragma once

#include <array>
#include <string>
#include <string_view>

enum SendExitStatus : int {
    ExitOk = 0,              // every exchange ended well
    ExitTimeout = 1,         // "Error: Response Timeout Error"
    ExitNoData = 2,          // "Error: Received Invalid Data"
    ExitOverflow = 3,        // "Error: Receive Buffer Overflow > n (MAX. m)"
    ExitCommError = 4,       // "Error: Communication Error" (the read failed, the device vanished)
    ExitPortUnavailable = 5, // no port configured, not in the port table, absent, or not usable
    ExitPortInUse = 6,       // Vexal or another program holds the port
    ExitBadArguments = 7,
    ExitOutputFailed = 8,   // standard output (or the --junit or --log file) could not be written
    ExitExpectFailed = 9,   // a reply did not meet its expectation (--expect, --script)
    ExitVexalNoAnswer = 10, // the running Vexal that holds the port did not answer in time
};

struct ExitStatusRow {
    int status;
    std::string_view meaning; // as --help and the README list it
};

// Every status with its meaning, in ascending order.
extern const std::array<ExitStatusRow, 11> kExitStatusTable;

// The exit status of one exchange's ResponseStatus; a status no exchange gives counts as a
// communication error.
int ExitStatusOfResponse(int responseStatus);

// The status of a whole run: the first failed exchange decides; later ones are still sent.
int CombineExitStatus(int sofar, int next);

// The exit statuses from worst to best, as a run of several ports picks the worst of its
// ports: a run that could not report (8, 7) above ports that could not be had (6, 10, 5),
// above exchanges that broke (4, 3, 2, 1), above replies not as expected (9), above success.
// Every status of kExitStatusTable once.
extern const std::array<int, 11> kExitStatusesWorstFirst;
// The worse of two exit statuses by that order.
int WorseExitStatus(int a, int b);

// The text of --help, the exit statuses included.
std::string SendHelpText();
// The text of --version.
std::string SendVersionText();
