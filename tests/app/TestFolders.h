// Settings file texts for the start-up tests, and the shared temporary folder.
#pragma once

#include "TempFolder.h"

#include <string>

// A settings file as the program writes it: BOM, version line, markers, CR LF; `lines` are the
// KEY=VALUE lines in order.
std::string SettingsFileBytes(const std::string& lines);
// The default lines with one key's value replaced (or the key dropped when value is "<drop>").
std::string DefaultLinesWith(const std::string& key, const std::string& value);
