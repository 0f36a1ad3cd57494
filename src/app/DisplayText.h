// Texts the main window shows: the shortened configuration path, the title and the status line.
// Paths are UTF-8; lengths are counted in characters, not bytes.
#pragma once

#include <string>

// The characters after the last '/' (the whole path when it has none).
std::string FileNamePart(const std::string& path);

// A path of at most 40 characters unchanged; a longer one as its first 3 characters, "...", '/'
// and the file name, the name itself cut to "..." + its last 36 characters when it is longer
// than 34 characters.
std::string ShortenPathForDisplay(const std::string& path);

// "Vexal   (COM3)" + suffix while connected; "Vexal   (COM3-NC)" or "Vexal   (NONE)" otherwise
// (the suffix is shown only while connected).
std::string BuildTitleText(bool connected, const std::string& comPort, const std::string& suffix);

// "( shortened path )" while a configuration file is in use, else the internal state text.
std::string BuildStatusText(const std::string& configPath);

inline constexpr const char* kInternalStateText = "[ Internal Configuration State ]";
