// The monitor's own settings: a small JSON file "Monitor.json" in Vexal's settings folder
// (beside Vexal.ini, which the monitor never writes), rewritten whole by the settings layer's
// atomic writer.
#pragma once

#include "settings/AtomicFileWriter.h"

#include <string>
#include <vector>

struct MonitorSettings {
    std::string source = "vexal"; // "vexal", "port" or "file"
    std::string port;             // the own port's COM name; empty: Vexal.ini's COM_PORT
    std::string file;             // the last log opened
    std::string pollCommand = "MEAS?";
    int pollPeriodMs = 100;
    long long pollCount = 0;
    long long pollDurationMs = 0;
    std::string valueExpression; // empty: every number of the reply
    std::vector<int> hiddenColumns;
    std::string geometry; // the window's geometry and layout as Qt saves them (base64)
    std::string layout;
};

inline constexpr const char* kMonitorSettingsName = "Monitor.json";

// The settings folder + "Monitor.json"; empty when no settings folder is known.
std::string MonitorSettingsPath();
// The settings of the file; a missing file gives the defaults silently, a broken one the
// defaults and a note that says why (the file is then left as it is until the next save).
MonitorSettings LoadMonitorSettings(const std::string& path, std::string& note);
std::string MonitorSettingsText(const MonitorSettings& settings);
WriteResult SaveMonitorSettings(const std::string& path, const MonitorSettings& settings);
