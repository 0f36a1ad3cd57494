// Setting one choice of the settings in force, as the option windows do: the field of
// CurrentSettings takes the value and its key line in the settings file (SettingsFilePath) is
// rewritten at once.
#pragma once

#include "settings/SettingsRecord.h"

#include <array>
#include <string>
#include <string_view>

enum class ChoiceWrite {
    Written,     // the field is set and the file holds the new value
    KeyMissing,  // the field is set; the file has no line of the key (or no file): left as it is
    WriteFailed, // the field is set; the file could not be rewritten (reason says why)
};

struct ChoiceResult {
    ChoiceWrite code = ChoiceWrite::Written;
    // Why the file could not be written ("Permission denied", ...); empty otherwise.
    std::string reason;
    // The errno behind a failed write (EACCES, ENOSPC, ...); 0 when the cause is no system error.
    int error = 0;
};

// CurrentSettings.*field = value, then the key's line of SettingsFilePath is rewritten.
ChoiceResult SetChoice(std::string SettingsRecord::*field, std::string_view value);
// The same for function key n (0 to 9): CurrentSettings.MEM[n] and its key MEMn.
ChoiceResult SetFunctionKeyChoice(int n, std::string_view value);
// The ten function keys at once, as the table's SAVE stores them: every MEMn line in one rewrite
// of the file, so that a crash or a failed write never leaves a mix of two tables. The result of
// each key as SetFunctionKeyChoice tells it.
std::array<ChoiceResult, kFunctionKeyCount>
SetFunctionKeyChoices(const std::array<std::string, kFunctionKeyCount>& values);
