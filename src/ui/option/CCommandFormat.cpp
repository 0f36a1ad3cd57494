#include "ui/option/CCommandFormat.h"

#include "serial/PortConnection.h"
#include "serial/PortSession.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "state/NoticeFlags.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/option/OptionWindowLayout.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The first row of each group is the choice a value outside the group falls back to.
constexpr TemplateChoice kDelimiterRows[] = {
    {"radioCR", "CR", 73, 9, 25, 10, "CR"},
    {"radioLF", "LF", 112, 9, 23, 10, "LF"},
    {"radioCRLF", "CRLF", 149, 9, 33, 10, "CRLF"},
    {"radioSTXETX", "STX / ETX ", 188, 9, 44, 10, "STX_ETX"},
};
constexpr TemplateChoice kBufferRows[] = {
    {"radio1024", "1024", 112, 26, 32, 10, "1K"},
    {"radio2048", "2048", 149, 26, 31, 10, "2K"},
    {"radio6144", "6144", 188, 26, 32, 10, "6K"},
};
constexpr TemplateChoice kSpeedRows[] = {
    {"radioHigh", "HIGH", 73, 43, 33, 10, "HIGH"},
    {"radioLow", "LOW", 112, 43, 31, 10, "LOW"},
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Set when the window opens and on every refresh.
const QString kCaption = QStringLiteral("Vexal - Command Format");

} // namespace

CCommandFormat::CCommandFormat(QWidget* owner) : CModelessWindow(kWidthDlu, kHeightDlu, owner) {
    setObjectName(QStringLiteral("commandFormat"));

    AddStatic("labelDelimiter", 13, 10, 55, 8, QStringLiteral("Delimiter   -----"));
    AddGroup(&SettingsRecord::DELIMITER, kDelimiterRows, &CCommandFormat::OnDelimiterClick);
    AddStatic("labelBuffer", 13, 27, 91, 8, QStringLiteral("Max Receive Buffer Size ----"));
    AddGroup(&SettingsRecord::COM_BUF, kBufferRows, &CCommandFormat::OnBufferClick);
    AddStatic("labelSpeed", 13, 44, 55, 8, QStringLiteral("Port Speed ----"));
    AddGroup(&SettingsRecord::PORT_SPEED, kSpeedRows, &CCommandFormat::OnSpeedClick);
    timeoutBox_ =
        AddCheckBox("checkTimeout", QStringLiteral(" Apply Response Timeout"), 13, 62, 97, 10);
    connect(timeoutBox_, &QCheckBox::clicked, this, [this] { OnTimeoutClick(); });
    okButton_ = AddButton("okButton", QStringLiteral("OK"), 170, 69, 62, 14);
    connect(okButton_, &QPushButton::clicked, this, [this] { OnOkButton(); });
    FitControlsToText(this);

    // Neither Enter nor Esc closes the window or presses a button.
    SwallowDialogKeys(true, true);
    SetTickSteps({
        {.request = &CommandFormatRefreshRequest,
         .serve =
             [this] {
                 setWindowTitle(kCaption);
                 Refresh();
             }},
        CloseStep(&CommandFormatCloseRequest),
    });
}

void CCommandFormat::AddGroup(std::string SettingsRecord::*field,
                              std::span<const TemplateChoice> rows,
                              void (CCommandFormat::*onClick)(std::string_view)) {
    groups_.push_back({field, rows, AddChoiceGroup(rows, [this, onClick](std::string_view value) {
                           (this->*onClick)(value);
                       })});
}

void CCommandFormat::OnInitDialog() {
    CommandFormatCloseRequest = false;
    setWindowTitle(kCaption);
    Refresh();
    CModelessWindow::OnInitDialog();
    okButton_->setFocus();
}

void CCommandFormat::Refresh() {
    for (const ChoiceGroup& group : groups_) {
        std::string& value = CurrentSettings.*group.field;
        int chosen = group.IndexOf(value);
        if (chosen < 0) {
            // Held in memory only: the file keeps its value until the user clicks a choice.
            chosen = 0;
            value = group.rows[0].value;
        }
        group.radios[static_cast<std::size_t>(chosen)]->setChecked(true);
    }
    timeoutBox_->setChecked(CurrentSettings.R_TIMEOUT == "ON");
}

// Written also when the choice was already selected.
void CCommandFormat::OnDelimiterClick(std::string_view value) {
    WriteChoice(&SettingsRecord::DELIMITER, value);
    Refresh();
}

void CCommandFormat::OnBufferClick(std::string_view value) {
    WriteChoice(&SettingsRecord::COM_BUF, value);
    Refresh();
}

void CCommandFormat::OnSpeedClick(std::string_view value) {
    if (CurrentSettings.PORT_SPEED == value) {
        return;
    }
    if (!Session.connected) {
        WriteChoice(&SettingsRecord::PORT_SPEED, value);
        Refresh();
        return;
    }
    // The port takes the new line time-outs by a reset; the file follows only when it worked.
    const std::string previous = CurrentSettings.PORT_SPEED;
    CurrentSettings.PORT_SPEED = value;
    ResetConnection(CurrentSettings, Session);
    if (!PortConnected(Session)) {
        RefuseSpeed(previous);
        return;
    }
    WriteChoice(&SettingsRecord::PORT_SPEED, value);
    Refresh();
}

void CCommandFormat::RefuseSpeed(const std::string& previous) {
    // The failed reset released the port: the program treats it as disconnected, as after a
    // failed Reset Current COM Port, and every window that shows the port says so.
    RaiseWindowRefreshRequests();
    CurrentSettings.PORT_SPEED = previous;
    Refresh();
    ShowErrorBox(QStringLiteral(": Error"), QString(),
                 QStringLiteral("Failed to configure  \"") + Q(CurrentSettings.COM_PORT) +
                     QStringLiteral("\" !"),
                 QStringLiteral("Check COM port state."));
}

void CCommandFormat::OnTimeoutClick() {
    WriteChoice(&SettingsRecord::R_TIMEOUT,
                timeoutBox_->isChecked() ? std::string_view("ON") : std::string_view("OFF"));
    Refresh();
}

void CCommandFormat::OnOkButton() {
    CommandFormatCloseRequest = false;
    EndDialog(0);
}

// Enter is swallowed before it gets here; nothing else presses a default button.
void CCommandFormat::OnOK() {}
