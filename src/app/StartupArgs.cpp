#include "app/StartupArgs.h"

#include <climits>

std::string RebuildCommandLine(int argc, const char* const* argv) {
    std::string line = "\"";
    if (argc > 0 && argv[0] != nullptr) {
        line += argv[0];
    }
    line += "\"";
    if (argc == 2) {
        line += " \"";
        line += argv[1];
        line += "\"";
    } else {
        for (int i = 1; i < argc; ++i) {
            line += " ";
            line += argv[i];
        }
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
