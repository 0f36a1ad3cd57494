// Process-wide state shared by the windows of every layer above the core, alive from process
// start to process end. Plain values (no Qt).
#pragma once

#include <string>

// Path of the configuration file in use (UTF-8); empty means the internal configuration state.
extern std::string CurrentConfigPath;
// Display scaling of the main window in percent (100, 125, 150 or 175 once start-up passed).
extern int DisplayScalePercent;
// Primary screen size in logical pixels, taken at start-up.
extern int ScreenWidth;
extern int ScreenHeight;
// True while more than 30 ports are present; the detailed port list cannot show them then.
extern bool TooManyPorts;
