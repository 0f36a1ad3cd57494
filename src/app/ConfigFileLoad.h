// Loading a configuration file (.vxl) over the working copy (the initial settings file), with
// the rollback of a file that does not load. The windows turn each outcome into its message.
#pragma once

#include "settings/SettingsRecord.h"

#include <string>

enum class ConfigLoadOutcome {
    Loaded,          // copied over the working copy and loaded into the settings
    NotFound,        // the configuration file is missing
    Invalid,         // the configuration file is not a settings file
    NeedsUpdate,     // its keys differ from this version's; nothing changed (see OutdatedConfig)
    CopyFailed,      // the working copy could not be read or written; it and the settings stay
    InvalidContents, // copied, but it does not load or names an invalid port; rolled back
};

enum class OutdatedConfig {
    Refuse,  // report NeedsUpdate and leave the file alone
    Upgrade, // bring its keys up to date in place first, then load it
};

struct ConfigLoadResult {
    ConfigLoadOutcome outcome = ConfigLoadOutcome::NotFound;
    bool upgraded = false; // the configuration file itself was brought up to date
};

// Copies configPath over workingPath and loads it into settings. On InvalidContents the working
// copy is put back byte for byte (or removed again when there was none before) and settings holds
// what the restored working copy loads, or stays as it was when nothing loads. On every other
// failure neither the working copy nor settings changed.
ConfigLoadResult LoadConfigOverWorkingCopy(const std::string& workingPath,
                                           const std::string& configPath, OutdatedConfig outdated,
                                           SettingsRecord& settings);
