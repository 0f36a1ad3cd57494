// The settings in force and the path of the working copy, shared by the whole process.
#pragma once

#include "settings/SettingsRecord.h"

#include <string>

extern SettingsRecord CurrentSettings;
// Full path of the initial settings file (the working copy); set once at start-up.
extern std::string SettingsFilePath;
