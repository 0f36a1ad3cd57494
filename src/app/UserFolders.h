// The settings folder: made for the user alone, and why a file in it cannot be written. (The
// runtime folder of the lock and the socket is the exchange library's: exchange/RuntimeFolders.h.)
#pragma once

#include "settings/SettingsFolder.h"

#include <string>

// Creates the folder and every missing parent, each with mode 0700. True when it exists as a folder
// afterwards; otherwise reason says why (the system's error text).
bool CreateSettingsFolder(const std::string& folder, std::string& reason);

// Why a file in folder cannot be written, for a message: the folder is missing or not a folder,
// the folder or the file is not writable. Empty when no reason is found.
std::string DescribeWriteProblem(const std::string& filePath);
