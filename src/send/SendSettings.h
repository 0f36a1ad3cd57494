// The settings vexal-send works with: those of a settings file, read without writing anything.
#pragma once

#include "settings/SettingsRecord.h"

#include <string>

// The working copy: the settings folder + "Vexal.ini"; empty when no settings folder is known.
std::string WorkingCopyPath();
// The port table: the settings folder + "ports.conf"; empty when no settings folder is known.
std::string PortTablePath();

// The settings of the file at path when it loads whole (every key Vexal needs, with a value, a
// valid COM_PORT); otherwise the defaults, and note says why in one line. Nothing is written:
// a missing file is not created, a broken one is neither repaired nor replaced.
SettingsRecord LoadSettingsReadOnly(const std::string& path, std::string& note);
