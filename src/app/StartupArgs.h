// The process command line as one text, and the configuration file it names.
#pragma once

#include <string>

// The program path in double quotes, then the arguments: one argument is quoted, several are
// joined with single spaces (so an unquoted path with spaces still names one file).
std::string RebuildCommandLine(int argc, const char* const* argv);

// The file named after the quoted program path, or empty. A quoted argument loses its quotes; an
// unquoted one is taken to the end, spaces included. A command line without a closing quote, or
// a file longer than a path may be, names no file.
std::string ParseCommandLineFile(const std::string& commandLine);
