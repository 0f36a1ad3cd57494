// The process command line as one text, and the configuration file it names.
#pragma once

#include <string>
#include <string_view>

// The program path in double quotes (its own double quotes left out), then the arguments: one
// argument is quoted, several are joined with single spaces (so an unquoted path with spaces
// still names one file), and quoted when the joined text begins with a double quote.
std::string RebuildCommandLine(int argc, const char* const* argv);

// The file named after the quoted program path, or empty. A quoted argument loses its quotes; an
// unquoted one is taken to the end, spaces included. A command line without a closing quote, or
// a file longer than a path may be, names no file.
std::string ParseCommandLineFile(const std::string& commandLine);

// What the command line asks for before anything else happens: help, the version, a refused
// option, or a normal start with the command line of start-up.
enum class StartupAction { Run, ShowHelp, ShowVersion, RefuseOption };

struct StartupArguments {
    StartupAction action = StartupAction::Run;
    std::string commandLine;     // Run: the program path and the file arguments, rebuilt
    std::string option;          // RefuseOption: the option as given
    std::string error;           // RefuseOption: the line for standard error, when not "unknown"
    std::string exchangeLogPath; // --exchange-log FILE: the terminal screen's exchanges go here
};

// Only the first argument can be an option (-h, --help, --version); every other command line is
// a start whose first argument names the configuration file. "--exchange-log FILE" (or
// "--exchange-log=FILE") may come first; the arguments after it are read by these rules again. "--"
// ends the options, so a file whose name begins with "-" is given after it (or as ./-name). Any
// other first argument that begins with "-" is refused.
StartupArguments ReadStartupArguments(int argc, const char* const* argv);

// The texts printed for --help, --version and a refused option (one line, for standard error).
std::string UsageText();
std::string VersionText(std::string_view version);
std::string RefusedOptionText(std::string_view option);

// Exit statuses of the command line.
inline constexpr int kExitOptionPrinted = 0;
inline constexpr int kExitOutputFailed = 1;
inline constexpr int kExitUsage = 2;
