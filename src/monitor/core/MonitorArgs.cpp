/*
 * Turns the command line into MonitorOptions and supplies the help text. ParseMonitorArgs walks
 * the arguments once, with two local helpers that fetch an option's value and advance the index,
 * and checks which options go together only after the walk, so their order does not matter. Errors
 * come back as one line of text with false; nothing is printed here.
 */
#include "monitor/core/MonitorArgs.h"

#include "monitor/core/Poller.h"

#include <charconv>
#include <string_view>

namespace {

// The whole text must be the number: "12x" stops at the x and fails, as do an empty text, a
// leading "+" and a number too large for long long. The value may have been written even when the
// result is false.
bool Number(std::string_view text, long long low, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low;
}

} // namespace

// Stops at the first error, with the options read so far already filled in, so they are of use
// only after true. An option given twice keeps its last value, while a second file is refused.
bool ParseMonitorArgs(int argc, const char* const* argv, MonitorOptions& options,
                      std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument whatever it looks like, so a value may begin with a dash, as a
        // regular expression can. Advancing i here keeps the loop from reading the value as an
        // option.
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        // Goes through the value helper, so a missing number is reported as a missing value and
        // not as a malformed one.
        auto number = [&](long long low, long long& into) {
            std::string text;
            if (!value(text)) {
                return false;
            }
            if (!Number(text, low, into)) {
                error = std::string(arg) + " needs a whole number of at least " +
                        std::to_string(low) + ", not \"" + text + "\"";
                return false;
            }
            return true;
        };
        long long n = 0;
        // Help and version only set a flag; the walk goes on, and a later error still returns
        // false.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--vexal") {
            options.vexal = true;
        } else if (arg == "--port") {
            if (!value(options.port)) {
                return false;
            }
        } else if (arg == "--poll") {
            if (!value(options.poll)) {
                return false;
            }
        } else if (arg == "--interval") {
            if (!number(kMinPollPeriodMs, n)) {
                return false;
            }
            // Capped at 86400000 ms, which is 24 hours, so that the number fits an int: 100000000
            // becomes 86400000 without an error.
            options.intervalMs = static_cast<int>(std::min<long long>(n, 86400000));
        } else if (arg == "--count") {
            // Zero is let through here and for the duration, where it means no limit.
            if (!number(0, options.count)) {
                return false;
            }
        } else if (arg == "--duration") {
            if (!number(0, options.durationMs)) {
                return false;
            }
        } else if (arg == "--log") {
            if (!value(options.log)) {
                return false;
            }
        } else if (arg == "--values") {
            if (!value(options.values)) {
                return false;
            }
            // An empty expression is a valid choice, so the flag is what tells it from no --values
            // at all.
            options.valuesGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + std::string(arg);
            return false;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            error = "only one log file can be shown";
            return false;
        }
    }
    // An empty file or port counts as not chosen. No source at all gives 0 and passes, leaving the
    // three options unset for the caller to apply the default; a file together with --vexal gives
    // 2 and is refused.
    const int sources =
        (options.file.empty() ? 0 : 1) + (options.port.empty() ? 0 : 1) + (options.vexal ? 1 : 0);
    if (sources > 1) {
        error = "choose one source: a log FILE, --port COMn or --vexal";
        return false;
    }
    // Polling without a named source is accepted, since the default source can send; only a file
    // cannot.
    if (!options.poll.empty() && !options.file.empty()) {
        error = "a log file is only read: --poll needs the running Vexal or --port";
        return false;
    }
    return true;
}

// The limits and defaults are written out as plain text, so a change to kMinPollPeriodMs or to an
// option above must be made here too. Backslashes are doubled for the string literal: \\d is shown
// as \d.
std::string MonitorHelpText() {
    return "Usage: vexal-monitor [OPTION...] [FILE]\n"
           "Shows every exchange of a serial port as it happens: a table with times and hex,\n"
           "a plot of the values in the replies and live round-trip statistics.\n"
           "\n"
           "Where the exchanges come from (one of):\n"
           "  FILE             an exchange log (vexal-send --log, vexal --exchange-log), shown\n"
           "                   at once and followed as it grows\n"
           "  --vexal          the running Vexal, through its exchange service: every exchange\n"
           "                   typed, sent by a script or polled (the default)\n"
           "  --port COMn      a port of the monitor's own, when no Vexal holds it (opened as\n"
           "                   vexal-send opens it, with Vexal.ini's settings)\n"
           "\n"
           "Polling:\n"
           "  --poll COMMAND   send COMMAND every --interval ms from the start\n"
           "  --interval MS    the poll period, 10 and up (default: the saved one, else 100)\n"
           "  --count N        stop after N exchanges (0: no limit)\n"
           "  --duration MS    stop after MS milliseconds (0: no limit)\n"
           "\n"
           "Values:\n"
           "  --values REGEX   the values plotted: the named groups of REGEX, for example\n"
           "                   'T=(?<temp>-?\\d+(\\.\\d+)?)'; empty: every number of the reply\n"
           "\n"
           "  --log FILE       append every exchange shown to FILE, one JSON line each (the\n"
           "                   exchange log's fields and where it came from)\n"
           "\n"
           "  --help           this text\n"
           "  --version        the version\n"
           "\n"
           "The monitor keeps its own settings in Monitor.json beside Vexal.ini\n"
           "($XDG_CONFIG_HOME/Vornik/Vexal/). See vexal-monitor(1).\n";
}
