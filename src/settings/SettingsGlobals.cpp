/*
 * Defines both globals; the path is empty until it is assigned.
 */
#include "settings/SettingsGlobals.h"

SettingsRecord CurrentSettings;
std::string SettingsFilePath;
