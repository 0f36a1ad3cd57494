#include "app/StartupArgs.h"

#include <climits>
#include <vector>

std::string RebuildCommandLine(int argc, const char* const* argv) {
    // The parser skips the program path up to its closing quote; a double quote inside the path
    // (a Linux name may hold one) would end it early, so the path is given without them.
    std::string line = "\"";
    if (argc > 0 && argv[0] != nullptr) {
        for (const char* c = argv[0]; *c != '\0'; ++c) {
            if (*c != '"') {
                line += *c;
            }
        }
    }
    line += "\"";
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            file += " ";
        }
        file += argv[i];
    }
    // One argument is quoted. So are several whose joined text begins with a double quote: the
    // parser takes a text that begins with one as quoted and drops its last character.
    if (argc == 2 || (argc > 2 && file.starts_with('"'))) {
        line += " \"" + file + "\"";
    } else if (argc > 2) {
        line += " " + file;
    }
    return line;
}

std::string ParseCommandLineFile(const std::string& commandLine) {
    if (commandLine.empty()) {
        return {};
    }
    const std::size_t first = commandLine.find('"');
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t closing = commandLine.find('"', first + 1);
    if (closing == std::string::npos) {
        return {};
    }
    // The rest begins after the closing quote and one separating character.
    const std::size_t restStart = closing + 2;
    if (restStart >= commandLine.size()) {
        return {};
    }
    const std::string rest = commandLine.substr(restStart);
    std::string file;
    if (rest.front() == '"') {
        if (rest.size() >= 2) {
            file = rest.substr(1, rest.size() - 2);
        }
    } else {
        file = rest;
    }
    // No path can be longer than the system allows; such an argument names no file.
    if (file.size() >= PATH_MAX) {
        return {};
    }
    return file;
}

namespace {

struct OptionAction {
    std::string_view option;
    StartupAction action;
};

constexpr OptionAction kOptions[] = {
    {"-h", StartupAction::ShowHelp},
    {"--help", StartupAction::ShowHelp},
    {"--version", StartupAction::ShowVersion},
};

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kExchangeLogOption = "--exchange-log";

// "--exchange-log FILE" or "--exchange-log=FILE" as the first argument: the file, and how many
// arguments the option took (0 when the first argument is another one).
int ReadExchangeLogOption(int argc, const char* const* argv, std::string& path) {
    const std::string_view first = argv[1];
    if (first == kExchangeLogOption) {
        path = argc > 2 && argv[2] != nullptr ? argv[2] : "";
        return argc > 2 ? 2 : 1;
    }
    if (first.size() > kExchangeLogOption.size() && first.starts_with(kExchangeLogOption) &&
        first[kExchangeLogOption.size()] == '=') {
        path = first.substr(kExchangeLogOption.size() + 1);
        return 1;
    }
    return 0;
}

} // namespace

StartupArguments ReadStartupArguments(int argc, const char* const* argv) {
    StartupArguments result;
    if (argc < 2 || argv[1] == nullptr || argv[1][0] != '-') {
        result.commandLine = RebuildCommandLine(argc, argv);
        return result;
    }
    const std::string_view first = argv[1];
    std::string logPath;
    if (const int taken = ReadExchangeLogOption(argc, argv, logPath); taken > 0) {
        if (logPath.empty()) {
            result.action = StartupAction::RefuseOption;
            result.option = first;
            result.error = "vexal: --exchange-log needs a file (see vexal --help)\n";
            return result;
        }
        std::vector<const char*> rest{argv[0]};
        rest.insert(rest.end(), argv + 1 + taken, argv + argc);
        result = ReadStartupArguments(static_cast<int>(rest.size()), rest.data());
        if (result.exchangeLogPath.empty()) {
            result.exchangeLogPath = logPath;
        }
        return result;
    }
    if (first == kEndOfOptions) {
        // The program path stays; the arguments after "--" are the file, whatever they begin with.
        std::vector<const char*> rest{argv[0]};
        rest.insert(rest.end(), argv + 2, argv + argc);
        result.commandLine = RebuildCommandLine(static_cast<int>(rest.size()), rest.data());
        return result;
    }
    result.action = StartupAction::RefuseOption;
    result.option = first;
    for (const OptionAction& entry : kOptions) {
        if (entry.option == first) {
            result.action = entry.action;
            result.option.clear();
        }
    }
    return result;
}

std::string UsageText() {
    return "Usage: vexal [FILE.vxl]\n"
           "       vexal --exchange-log FILE [FILE.vxl]\n"
           "       vexal --help | --version\n"
           "\n"
           "Vexal is a terminal for one serial port. FILE.vxl, when given, is a configuration\n"
           "file that is loaded at start (it is copied over Vexal.ini). A file whose name begins\n"
           "with \"-\" is given as ./-name or after \"--\".\n"
           "\n"
           "Options:\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "      --exchange-log FILE\n"
           "                 append one JSON line per command of the terminal screen to FILE\n"
           "                 (time, port, command, reply, status, round trip); see vexal-send(1)\n"
           "\n"
           "Files (in $XDG_CONFIG_HOME/Vornik/Vexal/, by default ~/.config/Vornik/Vexal/):\n"
           "  Vexal.ini      the working settings, rewritten at once by every option change\n"
           "  ports.conf     the port table: one line COMn=PATH per port\n"
           "  *.vxl          configuration files, in the format of Vexal.ini\n"
           "The lock Vexal.exe.lock in $XDG_RUNTIME_DIR (else /tmp/vexal-UID, else\n"
           "~/.cache/vexal-UID; only a folder of the user with mode 0700) keeps to one\n"
           "instance per user.\n"
           "\n"
           "Serial devices such as /dev/ttyUSB0 need read and write access, usually membership\n"
           "of the group dialout. Without hardware, vexal-devsim plays a device on a\n"
           "pseudo-terminal. See vexal(1) and vexal-devsim(1).\n";
}

std::string VersionText(std::string_view version) {
    return "Vexal " + std::string(version) + "\n";
}

std::string RefusedOptionText(std::string_view option) {
    return "vexal: unknown option '" + std::string(option) + "' (see vexal --help)\n";
}
