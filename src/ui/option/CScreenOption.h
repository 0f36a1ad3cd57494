// The terminal screen option window "Vexal - Terminal Screen Option": the look and behaviour of
// the terminal screen. The maximum command length (INPUT_MAX), the background colours (BK_COLOR)
// and five switches (START_DISP, AUTO_CLR, LINE_NUM, FUNC_KEY, ENBL_NULL). Every click sets the
// field of CurrentSettings, rewrites its key in the settings file at once and asks the terminal
// screen to take the change up. A new command length clears a non-empty operation log, after
// asking. While the terminal screen is open, every key pressed here sends the keyboard focus
// there. The 100 ms tick serves ScreenOptionRefreshRequest and ScreenOptionCloseRequest.
#pragma once

#include "ui/framework/CModelessWindow.h"
#include "ui/option/OptionChoices.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SettingsRecord;

class CScreenOption : public CModelessWindow {
    Q_OBJECT

public:
    // Template 148: client size in dialog units.
    static constexpr int kWidthDlu = 239;
    static constexpr int kHeightDlu = 135;

    explicit CScreenOption(QWidget* owner = nullptr);

    // Shows CurrentSettings. A value outside a group's choices leaves that group as it is; no
    // value is changed.
    void Refresh();

protected:
    void OnInitDialog() override;
    void OnOK() override;
    bool PreTranslateKey(QKeyEvent* event) override;
    // The close request waits while a message box of a click is open.

private:
    struct Switch {
        QCheckBox* box;
        std::string SettingsRecord::*field;
        bool refreshesScreen;
    };
    ChoiceGroup AddGroup(std::string SettingsRecord::*field, std::span<const TemplateChoice> rows,
                         void (CScreenOption::*onClick)(std::string_view));
    // Checks the choice of the group's value; false (group left alone) when none matches.
    static bool ShowGroup(const ChoiceGroup& group);
    void OnLengthClick(std::string_view value);
    void OnColourClick(std::string_view value);
    void OnSwitchClick(const Switch& item);
    void OnOkButton();
    void WriteChoice(std::string SettingsRecord::*field, std::string_view value) {
        WriteOptionChoice(field, value);
    }

    ChoiceGroup length_;
    ChoiceGroup colour_;
    std::vector<Switch> switches_;
    QPushButton* okButton_ = nullptr;
};
