// File checks of start-up that need no window: the pre-check of a command-line file and the
// tidying of an initial settings file left by an older program.
#pragma once

#include "settings/SettingsRecord.h"

#include <string>

// 0 usable; -1 no such file or folder; 3 larger than 102400 bytes; 4 no ".BEGIN" or no ".END".
int PrecheckConfigFile(const std::string& path);

// Deletes the initial settings file when it is larger than 16384 bytes or when its text begins
// with "STARTUP_STATE" (an older layout), so that start-up writes a fresh one.
void TidyInitialSettingsFile(const std::string& path);

// Copies a settings file byte for byte over another, atomically: the target is either the old
// file or the whole new one. False when the source cannot be read or the target not written.
bool CopySettingsFile(const std::string& from, const std::string& to);
