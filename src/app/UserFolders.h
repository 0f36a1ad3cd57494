// Where the program keeps its per-user files: the settings folder and the folder of the
// single-instance lock.
#pragma once

#include "settings/SettingsFolder.h"

#include <string>

// Creates the folder and every missing parent, each with mode 0700. True when it exists as a folder
// afterwards; otherwise reason says why (the system's error text).
bool CreateSettingsFolder(const std::string& folder, std::string& reason);

// Why a file in folder cannot be written, for a message: the folder is missing or not a folder,
// the folder or the file is not writable. Empty when no reason is found.
std::string DescribeWriteProblem(const std::string& filePath);

// The runtime folder (RuntimeFolderPath): $XDG_RUNTIME_DIR, else /tmp/vexal-<uid>, else a
// folder in the user's cache home, each only when it is a real folder of this user with mode
// 0700. Empty when no usable folder exists.
std::string LockFolderPath();
