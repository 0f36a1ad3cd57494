// What the option windows share: a group of radio buttons that stands for one setting, and the
// write of a clicked choice while the window counts its open message boxes.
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

// Counts the message boxes of a click on the stack: while one runs its nested loop the window's
// tick goes on, and a close request must wait until the click has returned (CanCloseNow).
class ModalDepth {
public:
    explicit ModalDepth(int& depth) : depth_(depth) { ++depth_; }
    ~ModalDepth() { --depth_; }
    ModalDepth(const ModalDepth&) = delete;
    ModalDepth& operator=(const ModalDepth&) = delete;

private:
    int& depth_;
};

// Sets the field of CurrentSettings and rewrites its key in the settings file; a failed write is
// reported once. depth counts the report's box as a message box of the click.
void WriteOptionChoice(int& depth, std::string SettingsRecord::*field, std::string_view value);
