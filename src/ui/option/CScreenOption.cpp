#include "ui/option/CScreenOption.h"

#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "state/NoticeFlags.h"
#include "terminal/TerminalGlobals.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/option/OptionWindowLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

struct SwitchRow {
    TemplateChoice control; // a check box: value when ticked
    std::string SettingsRecord::*field;
    // Whether the terminal screen shows the switch, so that it must refresh.
    bool refreshesScreen;
};

const SwitchRow kSwitchRows[] = {
    {{"checkStartDisp", "Display Terminal Screen at Startup", 14, 7, 127, 10, "ON"},
     &SettingsRecord::START_DISP,
     false},
    {{"checkAutoClr", "Clear Command Line After Sending", 14, 21, 138, 10, "ON"},
     &SettingsRecord::AUTO_CLR,
     false},
    {{"checkLineNum", "Line Number", 14, 36, 55, 10, "ON"}, &SettingsRecord::LINE_NUM, true},
    {{"checkFuncKey", "Show Function Keys", 14, 51, 80, 10, "ON"}, &SettingsRecord::FUNC_KEY, true},
    {{"checkEnblNull", "Allow Sending Empty Command Lines", 14, 67, 133, 10, "ON"},
     &SettingsRecord::ENBL_NULL,
     true},
};

// The ChoiceGroup keeps a span over these rows, so the table must outlive the window; static
// storage sees to that. The same holds for kColourRows.
constexpr TemplateChoice kLengthRows[] = {
    {"radioLengthN", "N (48)", 109, 83, 36, 10, "N"},
    {"radioLengthM", "M (56)", 152, 83, 37, 10, "M"},
    {"radioLengthW", "W (64)", 192, 83, 38, 10, "W"},
};

constexpr TemplateChoice kColourRows[] = {
    {"radioNavy", "Navy", 109, 99, 33, 10, "NAVY"},
    {"radioBlack", "Black", 152, 99, 32, 10, "BLACK"},
    {"radioSystem", "System", 192, 99, 39, 10, "SYSTEM"},
};

} // namespace

CScreenOption::CScreenOption(QWidget* owner) : CModelessWindow(kWidthDlu, kHeightDlu, owner) {
    setObjectName(QStringLiteral("screenOption"));
    setWindowTitle(QStringLiteral("Vexal - Terminal Screen Option"));

    for (const SwitchRow& row : kSwitchRows) {
        const TemplateChoice& c = row.control;
        QCheckBox* box =
            AddCheckBox(c.objectName, QString::fromLatin1(c.label), c.x, c.y, c.width, c.height);
        switches_.push_back({box, row.field, row.refreshesScreen});
    }
    for (std::size_t i = 0; i < switches_.size(); ++i) {
        connect(switches_[i].box, &QCheckBox::clicked, this,
                [this, i] { OnSwitchClick(switches_[i]); });
    }
    AddStatic("labelLength", 14, 84, 89, 8, QStringLiteral("Max Command Length  -----"));
    length_ = AddGroup(&SettingsRecord::INPUT_MAX, kLengthRows, &CScreenOption::OnLengthClick);
    AddStatic("labelColour", 14, 100, 90, 8, QStringLiteral("Background Color  -----------"));
    colour_ = AddGroup(&SettingsRecord::BK_COLOR, kColourRows, &CScreenOption::OnColourClick);
    okButton_ = AddButton("okButton", QStringLiteral("OK"), 165, 114, 62, 14, true);
    connect(okButton_, &QPushButton::clicked, this, [this] { OnOkButton(); });
    FitControlsToText(this);

    // Neither Enter nor Esc presses "OK" or closes the window.
    SwallowDialogKeys(true, true);
    SetTickSteps({
        {.request = &ScreenOptionRefreshRequest, .serve = [this] { Refresh(); }},
        CloseStep(&ScreenOptionCloseRequest),
    });
}

// The rows are stored beside the buttons made from them, so a place found by IndexOf in the rows
// is also the button's place in radios.
ChoiceGroup CScreenOption::AddGroup(std::string SettingsRecord::*field,
                                    std::span<const TemplateChoice> rows,
                                    void (CScreenOption::*onClick)(std::string_view)) {
    return {field, rows, AddChoiceGroup(rows, [this, onClick](std::string_view value) {
                (this->*onClick)(value);
            })};
}

void CScreenOption::OnInitDialog() {
    ScreenOptionCloseRequest = false;
    Refresh();
    CModelessWindow::OnInitDialog();
    okButton_->setFocus();
}

bool CScreenOption::ShowGroup(const ChoiceGroup& group) {
    // With INPUT_MAX "M" the place is 1 and the second button, M (56), is checked.
    const int chosen = group.IndexOf(CurrentSettings.*group.field);
    if (chosen < 0) {
        return false;
    }
    group.radios[static_cast<std::size_t>(chosen)]->setChecked(true);
    return true;
}

// setChecked does not emit clicked, so showing a setting never writes it back to the file. A
// switch field holding anything but "ON" shows as unticked.
void CScreenOption::Refresh() {
    ShowGroup(length_);
    ShowGroup(colour_);
    for (const Switch& item : switches_) {
        item.box->setChecked(CurrentSettings.*item.field == "ON");
    }
}

void CScreenOption::OnLengthClick(std::string_view value) {
    // A click on the length already in force must not ask about the log or clear it.
    if (CurrentSettings.INPUT_MAX == value) {
        return;
    }
    // The log's lines were cut to the old line width: a new length starts a new log.
    if (OperationLog.LogLineCount != 0) {
        // By now the clicked button is already checked, while INPUT_MAX still holds the old value.
        // Cancel therefore shows the group again from the setting and leaves before anything is
        // written.
        if (!AskOkCancel(QStringLiteral(": Confirmation"),
                         QStringLiteral("Is it OK to clear the operation log ?"), QString(),
                         QString())) {
            if (!ShowGroup(length_)) {
                // No choice was shown before the click; none is shown again.
                QButtonGroup* group = length_.radios.front()->group();
                // An exclusive QButtonGroup does not let its checked button be unchecked, so
                // exclusivity is lifted while the marks are cleared and restored for the next
                // click.
                group->setExclusive(false);
                for (QRadioButton* radio : length_.radios) {
                    radio->setChecked(false);
                }
                group->setExclusive(true);
            }
            return;
        }
        TerminalResetRequest = true;
        TerminalFocusRequest = true;
    }
    // The field is set and the refresh requested ahead of the write, which can open a failure
    // report.
    CurrentSettings.INPUT_MAX = std::string(value);
    TerminalRefreshRequest = true;
    WriteChoice(&SettingsRecord::INPUT_MAX, value);
}

// Written and shown also when the colour was already selected.
void CScreenOption::OnColourClick(std::string_view value) {
    WriteChoice(&SettingsRecord::BK_COLOR, value);
    TerminalRefreshRequest = true;
}

// Qt has already toggled the box when clicked arrives, so isChecked gives the new state.
void CScreenOption::OnSwitchClick(const Switch& item) {
    WriteChoice(item.field,
                item.box->isChecked() ? std::string_view("ON") : std::string_view("OFF"));
    if (item.refreshesScreen) {
        TerminalRefreshRequest = true;
    }
}

void CScreenOption::OnOkButton() {
    EndDialog(0);
}

// Enter is swallowed before it gets here.
void CScreenOption::OnOK() {}

// The key is still handed to the base class afterwards; asking for the focus does not consume it.
bool CScreenOption::PreTranslateKey(QKeyEvent* event) {
    // Typing belongs to the terminal screen: it takes the focus at its next tick.
    if (event->type() == QEvent::KeyPress && TerminalScreenOpen) {
        TerminalFocusRequest = true;
    }
    return CModelessWindow::PreTranslateKey(event);
}
