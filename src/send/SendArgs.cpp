/*
 * Turns the command line into SendOptions. ParseSendArgs walks the arguments, looks each option up
 * in kOptions, gets its value if the row asks for one, and has ApplyOption check and store it; the
 * remaining arguments become commands. Combinations that exclude each other are checked after the
 * walk, so the order of the options does not matter. The first problem ends the parse with a
 * one-line error, and options may then be partly filled.
 */
#include "send/SendArgs.h"

#include "serial/PortSession.h"

#include "send/SendScript.h"

#include <array>
#include <string_view>

namespace {

// Each kind needs a row in kOptions, which gives its spelling, and a case in ApplyOption, which
// gives its effect.
enum class OptionKind {
    Port,
    Ports,
    WaitPort,
    Config,
    Raw,
    Log,
    Expect,
    Script,
    Junit,
    Repeat,
    Interval,
    Period,
    Stats,
    UntilDelimiter,
    LineBuffered,
    Escapes,
    List,
    Check,
    Direct,
    Help,
    Version
};

struct OptionRow {
    std::string_view name;
    OptionKind kind;
    // Decides whether the next argument belongs to the option, and whether "=value" is allowed.
    bool takesValue;
};

// These limits are also written out as numbers in the error texts of ApplyOption, so both have to
// change together.
constexpr long long kMaxRepeat = 1000000000;
constexpr long long kMaxIntervalMs = 3600000;
constexpr long long kMaxWaitPortSeconds = 86400;

// The array size is given by hand and must grow with each row added.
constexpr std::array<OptionRow, 21> kOptions = {{
    {"--port", OptionKind::Port, true},
    {"--ports", OptionKind::Ports, true},
    {"--wait-port", OptionKind::WaitPort, true},
    {"--config", OptionKind::Config, true},
    {"--raw", OptionKind::Raw, false},
    {"--log", OptionKind::Log, true},
    {"--expect", OptionKind::Expect, true},
    {"--script", OptionKind::Script, true},
    {"--junit", OptionKind::Junit, true},
    {"--repeat", OptionKind::Repeat, true},
    {"--interval", OptionKind::Interval, true},
    {"--period", OptionKind::Period, true},
    {"--stats", OptionKind::Stats, false},
    {"--until-delimiter", OptionKind::UntilDelimiter, false},
    {"--line-buffered", OptionKind::LineBuffered, false},
    {"--escapes", OptionKind::Escapes, false},
    {"--list", OptionKind::List, false},
    {"--check", OptionKind::Check, false},
    {"--direct", OptionKind::Direct, false},
    {"--help", OptionKind::Help, false},
    {"--version", OptionKind::Version, false},
}};

// A port given twice runs once, where it was first named.
void AddPort(SendOptions& options, const std::string& name) {
    // With COM3 already named, the range COM1-COM4 gives the order COM3, COM1, COM2, COM4, and
    // options.port stays COM3.
    for (const std::string& known : options.ports) {
        if (known == name) {
            return;
        }
    }
    options.ports.push_back(name);
    options.port = options.ports.front();
}

// The number of "COM" and one or two digits (1 to 99); 0 for any other text.
int NumberedPortOf(std::string_view name) {
    long long number = 0;
    // The length check leaves room for one or two digits, so "COM" and "COM100" both give 0 before
    // any number is parsed.
    if (!name.starts_with("COM") || name.size() < 4 || name.size() > 5 ||
        !ParseNumberInRange(name.substr(3), 1, 99, number)) {
        return 0;
    }
    return static_cast<int>(number);
}

// "COM1,COM3-COM9": names and ascending ranges of numbered names, separated by commas.
bool AddPortList(const std::string& value, SendOptions& options, std::string& error) {
    std::string_view rest = value;
    while (true) {
        const size_t comma = rest.find(',');
        // Without a comma the position is npos, and substr then takes all that is left.
        const std::string_view item = rest.substr(0, comma);
        const size_t dash = item.find('-');
        // A hyphen makes the item a range. For "COM1,COM3-COM5" the first item adds COM1 and the
        // second gives low 3 and high 5, which adds COM3, COM4 and COM5.
        if (dash == std::string_view::npos) {
            if (item == "NONE" || !IsValidPortName(item)) {
                error = "--ports: \"" + std::string(item) + "\" is not a port name (COM1 to COM99)";
                return false;
            }
            AddPort(options, std::string(item));
        } else {
            const int low = NumberedPortOf(item.substr(0, dash));
            const int high = NumberedPortOf(item.substr(dash + 1));
            // A bad upper end needs no test of its own: it gives 0, which is below any valid low.
            // "COM1-COM2-COM3" fails this way, as its upper part is "COM2-COM3". Equal ends are a
            // range of one port.
            if (low == 0 || high < low) {
                error = "--ports: \"" + std::string(item) +
                        "\" is no range of ports (COMm-COMn, m at most n, 1 to 99)";
                return false;
            }
            for (int number = low; number <= high; ++number) {
                AddPort(options, "COM" + std::to_string(number));
            }
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(comma + 1);
    }
}

// Matches the whole name; abbreviations are not accepted. The pointer is into the constant table,
// so it stays valid.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// An option given again overwrites its earlier value, except for the ports, which add up. The
// value is empty for options that take none.
bool ApplyOption(const OptionRow& row, const std::string& value, SendOptions& options,
                 std::string& error) {
    switch (row.kind) {
    case OptionKind::Port:
        // NONE is refused by name, whatever IsValidPortName says of it.
        if (value == "NONE" || !IsValidPortName(value)) {
            error = "--port: \"" + value + "\" is not a port name (COM1 to COM99)";
            return false;
        }
        AddPort(options, value);
        return true;
    case OptionKind::Ports:
        return AddPortList(value, options, error);
    case OptionKind::WaitPort:
        if (!ParseNumberInRange(value, 1, kMaxWaitPortSeconds, options.waitPortSeconds)) {
            error = "--wait-port: \"" + value + "\" is no time from 1 to 86400 seconds";
            return false;
        }
        return true;
    case OptionKind::Config:
        options.configPath = value;
        return true;
    case OptionKind::Raw:
        options.raw = true;
        return true;
    case OptionKind::Log:
        options.logPath = value;
        return true;
    case OptionKind::Expect: {
        // Built only to find a malformed expression now, while the arguments are read; the options
        // keep the text, not this object.
        Expectation check;
        if (!MakeRegexExpectation(value, check, error)) {
            error = "--expect: " + error;
            return false;
        }
        options.expect = value;
        // A flag of its own, so the check against --script does not depend on the text.
        options.expectGiven = true;
        return true;
    }
    case OptionKind::Script:
        options.scriptPath = value;
        return true;
    case OptionKind::Junit:
        options.junitPath = value;
        return true;
    case OptionKind::Repeat:
        if (!ParseNumberInRange(value, 1, kMaxRepeat, options.repeat)) {
            error = "--repeat: \"" + value + "\" is no count from 1 to 1000000000";
            return false;
        }
        return true;
    case OptionKind::Interval:
        // Zero is allowed and counts as no pause in the check against --period.
        if (!ParseNumberInRange(value, 0, kMaxIntervalMs, options.intervalMs)) {
            error = "--interval: \"" + value + "\" is no time from 0 to 3600000 ms";
            return false;
        }
        return true;
    case OptionKind::Period:
        // Starts at 1, because the check after the walk takes a periodMs above 0 to mean that a
        // period was given.
        if (!ParseNumberInRange(value, 1, kMaxIntervalMs, options.periodMs)) {
            error = "--period: \"" + value + "\" is no time from 1 to 3600000 ms";
            return false;
        }
        return true;
    case OptionKind::Stats:
        options.stats = true;
        return true;
    case OptionKind::UntilDelimiter:
        options.untilDelimiter = true;
        return true;
    case OptionKind::LineBuffered:
        options.lineBuffered = true;
        return true;
    case OptionKind::Escapes:
        options.escapes = true;
        return true;
    case OptionKind::List:
        options.list = true;
        return true;
    case OptionKind::Check:
        options.check = true;
        return true;
    case OptionKind::Direct:
        options.direct = true;
        return true;
    case OptionKind::Help:
        options.help = true;
        return true;
    case OptionKind::Version:
        options.version = true;
        return true;
    }
    // Reached only by a kind without a case. There is no default label, so a compiler can warn
    // about a missing one.
    return false;
}

} // namespace

bool ParseSendArgs(int argc, const char* const* argv, SendOptions& options, std::string& error) {
    // Nothing of an earlier parse remains, so the same object can be used again.
    options = SendOptions{};
    error.clear();
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is a command like any other text; "--" ends the options.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.commands.emplace_back(arg);
            options.commandsGiven = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Split at the first equals sign, so "--expect=a=b" has the value "a=b".
        const size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const OptionRow* row = FindOption(name);
        if (row == nullptr) {
            error = "unknown option " + std::string(arg) + " (a command that starts with - goes " +
                    "after --)";
            return false;
        }
        std::string value;
        if (equals != std::string_view::npos) {
            if (!row->takesValue) {
                error = std::string(name) + " takes no value";
                return false;
            }
            value = std::string(arg.substr(equals + 1));
        } else if (row->takesValue) {
            if (i + 1 >= argc) {
                error = std::string(name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: after "--log --raw" the log path
            // is "--raw", and the raw option is not set.
            value = argv[++i];
        }
        // Catches both "--log=" and an empty argument after "--log".
        if (row->takesValue && value.empty()) {
            error = std::string(name) + " needs a value";
            return false;
        }
        if (!ApplyOption(*row, value, options, error)) {
            return false;
        }
    }
    if (options.check && !options.list) {
        error = "--check goes with --list";
        return false;
    }
    // commandsGiven is set by any command argument, even an empty one.
    if (!options.scriptPath.empty() && options.commandsGiven) {
        error = "--script takes its commands from the file: no COMMAND arguments with it";
        return false;
    }
    // Both are above 0 only when both were given with a real time, so "--interval 0" may stand
    // beside --period.
    if (options.periodMs > 0 && options.intervalMs > 0) {
        error = "--period starts the exchanges on a schedule, --interval pauses after each: not "
                "both";
        return false;
    }
    if (!options.scriptPath.empty() && options.expectGiven) {
        error = "--script holds its own expectations: no --expect with it";
        return false;
    }
    return true;
}
