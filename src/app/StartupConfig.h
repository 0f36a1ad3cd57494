// Loading the settings at start-up and when a configuration file is opened: the checks, repairs
// and messages of each case, and the connection of the configured port.
#pragma once

#include <string>

class MainWindowAccess;

// The path when the file passes PrecheckConfigFile; otherwise empty after an error message.
std::string ValidateStartupFile(const std::string& path);

// Checks, repairs and loads the initial settings file into CurrentSettings. When the file cannot
// be written, one message names the path and the reason and the defaults are used in memory.
void LoadInitialSettings(const std::string& initialPath);

// Copies a configuration file over the initial settings file and loads it. Returns the
// configuration path on success and empty on failure, in which case CurrentSettings and the
// initial settings file are as they were. mainWindow (may be null) gets its status text and
// refresh.
std::string LoadConfigFile(const std::string& initialPath, const std::string& configPath,
                           MainWindowAccess* mainWindow);

// Connects COM_PORT of CurrentSettings with its messages: "COM port is undefined." for "NONE",
// the timed success notice, or the "is not available." error. Sets Session.connected.
void ConnectConfiguredPort();

// The error "  \"<port>\" is not available." / "Check \"Detailed COM Port List\".".
void ShowPortNotAvailable(const std::string& port);

// The one message for settings that cannot be saved; CurrentSettings becomes the defaults.
void ReportUnwritableSettings(const std::string& path, const std::string& reason);
