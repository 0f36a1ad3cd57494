/*
 * Finds which radio button stands for a setting's value, and stores a clicked value, passing the
 * result of the write on for reporting.
 */
#include "ui/option/OptionChoices.h"

#include "settings/SettingChoice.h"
#include "ui/messages/SettingsWriteReport.h"

int ChoiceGroup::IndexOf(std::string_view value) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (value == rows[i].value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void WriteOptionChoice(std::string SettingsRecord::*field, std::string_view value) {
    ReportSettingWrite(SetChoice(field, value));
}
