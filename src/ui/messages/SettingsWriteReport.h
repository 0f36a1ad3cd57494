// What the windows do with the outcome of writing a settings key. A write that failed for a
// reason the user can act on (the file or its folder cannot be written: read-only, disk full,
// removed) is reported in one error box that names the file and the reason and says that the
// change holds until Vexal ends. It is shown once: later failures stay silent until a write
// succeeds again. A key line missing from the file stays silent, as every option window keeps it.
#pragma once

#include "settings/SettingChoice.h"

#include <string>

// Reports the outcome of SetChoice / SetFunctionKeyChoice. True when the file holds the value.
bool ReportSettingWrite(const ChoiceResult& result);
// The same for a window that rewrote the settings file (SettingsFilePath) by another writer:
// written false with the reason ("Permission denied", ...) of the failure.
bool ReportSettingsFileWrite(bool written, const std::string& reason);

// Restore Defaults wrote the defaults, but the settings file (SettingsFilePath) cannot be read
// back (a file of mode 0200 keeps its mode): the box says that the defaults are written and in
// force, and why the file cannot be read.
void ReportDefaultsWrittenButUnreadable(const std::string& reason);

// Whether the box has been shown since the last successful write (tests start from false).
bool SettingsWriteFailureShown();
void ResetSettingsWriteReport();
