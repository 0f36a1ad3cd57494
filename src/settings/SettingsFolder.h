// Where the per-user files live: the settings folder that holds the working copy Vexal.ini and
// the port table ports.conf (reading its path creates nothing), and the runtime folder of the
// single-instance lock and the sockets.
#pragma once

#include <string>

// $XDG_CONFIG_HOME (when it is an absolute path), else $HOME/.config (HOME from the password
// database when unset), + "/Vornik/Vexal/". Ends with '/'. Empty when no home can be found.
std::string SettingsFolderPath();

// The value of the environment variable name when it is an absolute path; empty otherwise (a
// relative XDG_* value is ignored, as the base-directory rules say).
std::string AbsoluteEnvPath(const char* name);

// Creates `folder` and every missing parent with `mode`; folders that are there keep theirs.
// 0 when it is a folder afterwards, else the errno of the step that failed (ENOTDIR when a file
// stands in the way).
int CreateFolderChain(const std::string& folder, unsigned mode);

// The places the runtime folder is looked for, in order; an empty one is skipped.
struct RuntimeFolderPlaces {
    std::string runtimeDir;  // $XDG_RUNTIME_DIR
    std::string tmpFolder;   // /tmp/vexal-<uid>
    std::string cacheFolder; // ($XDG_CACHE_HOME, else $HOME/.cache) + "/vexal-<uid>"
};
RuntimeFolderPlaces DefaultRuntimeFolderPlaces();

// The per-user runtime folder of Vexal and vexal-send (the lock, the exchange socket): the first
// of the places that is a folder of this user with mode 0700 and not a link. The tmp and cache
// folders are created (0700) when missing; a name another user made first in /tmp is passed
// over, so nobody else can keep Vexal from starting. Empty when no place is usable.
std::string RuntimeFolderPath(const RuntimeFolderPlaces& places = DefaultRuntimeFolderPlaces());
