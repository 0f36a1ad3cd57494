// The process-wide state of the layers below the windows, put back to a fresh start for a test:
// the settings in force and the paths, the port session and the discovery roots, the operation
// log, the command line and the transaction, the application state and the notice flags. The
// window layer's share (terminal-screen globals, key state) is reset by ResetWindowState in
// tests/ui/UiTestSupport.h, which calls this.
#pragma once

#include "settings/SettingsRecord.h"

// CurrentSettings becomes settings; everything else takes its value at process start (a port
// still open is closed).
void ResetProcessState(const SettingsRecord& settings = SettingsRecord{});
