// Where the per-user settings live: the settings folder that holds the working copy Vexal.ini
// and the port table ports.conf. Reading the path creates nothing.
#pragma once

#include <string>

// $XDG_CONFIG_HOME (when it is an absolute path), else $HOME/.config (HOME from the password
// database when unset), + "/Vornik/Vexal/". Ends with '/'. Empty when no home can be found.
std::string SettingsFolderPath();

// The value of the environment variable name when it is an absolute path; empty otherwise (a
// relative XDG_* value is ignored, as the base-directory rules say).
std::string AbsoluteEnvPath(const char* name);
