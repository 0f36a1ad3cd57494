// The command format window "Vexal - Command Format": how commands are framed and received. Four
// delimiter choices (DELIMITER), three receive buffer sizes (COM_BUF), two port speed classes
// (PORT_SPEED) and the response time-out switch (R_TIMEOUT). Every click sets the field of
// CurrentSettings and rewrites its key in the settings file at once; there is no Cancel. A new
// speed class is first applied to a connected port by resetting it, and refused when that fails.
// The window always shows CurrentSettings; its 100 ms tick serves CommandFormatRefreshRequest and
// CommandFormatCloseRequest.
#pragma once

#include "ui/framework/CModelessWindow.h"
#include "ui/option/OptionChoices.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SettingsRecord;

class CCommandFormat : public CModelessWindow {
    Q_OBJECT

public:
    // Template 137: client size in dialog units.
    static constexpr int kWidthDlu = 239;
    static constexpr int kHeightDlu = 90;

    explicit CCommandFormat(QWidget* owner = nullptr);

    // Shows CurrentSettings. A value outside its group's choices is replaced in CurrentSettings
    // (not in the file) by the group's first choice.
    void Refresh();

protected:
    void OnInitDialog() override;
    void OnOK() override;
    // The close request waits while a message box of a click is open.

private:
    void AddGroup(std::string SettingsRecord::*field, std::span<const TemplateChoice> rows,
                  void (CCommandFormat::*onClick)(std::string_view));
    void OnDelimiterClick(std::string_view value);
    void OnBufferClick(std::string_view value);
    void OnSpeedClick(std::string_view value);
    void OnTimeoutClick();
    void OnOkButton();
    void WriteChoice(std::string SettingsRecord::*field, std::string_view value) {
        WriteOptionChoice(field, value);
    }
    // The speed class could not be applied: the port is closed and the old class holds.
    void RefuseSpeed(const std::string& previous);

    std::vector<ChoiceGroup> groups_;
    QCheckBox* timeoutBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
