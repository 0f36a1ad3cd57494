// What the option windows share: a group of radio buttons that stands for one setting, and the
// write of a clicked choice.
#pragma once

#include "ui/framework/CDialogBase.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SettingsRecord;

// The radio buttons of one setting, made from its template rows (CDialogBase::AddChoiceGroup).
struct ChoiceGroup {
    std::string SettingsRecord::*field = nullptr;
    std::span<const TemplateChoice> rows;
    std::vector<QRadioButton*> radios;

    // The place of value among the rows' values; -1 when it is none of them.
    int IndexOf(std::string_view value) const;
};

// Sets the field of CurrentSettings and rewrites its key in the settings file; a failed write is
// reported once.
void WriteOptionChoice(std::string SettingsRecord::*field, std::string_view value);
