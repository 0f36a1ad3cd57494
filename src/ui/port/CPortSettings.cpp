/*
 * Edits the four line parameters in working_, a copy private to each window, and moves them into
 * the shared CurrentSettings on SET or OK. DEFAULT resets both records at once. Each of the three
 * saves the settings file and can reopen the port so that the new values take effect. SET and
 * DEFAULT then raise refreshPending_, and the next tick shows CurrentSettings and sets the buttons
 * again. The numbers 0 to 3 tie everything together: the labels, the lists, FindInList and
 * kLineParameterFields must keep the same order.
 */
#include "ui/port/CPortSettings.h"

#include "serial/PortConnection.h"
#include "serial/PortWindowRules.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/NoticeFlags.h"
#include "ui/framework/TypedCharacter.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/messages/SettingsWriteReport.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include <cstring>
#include <filesystem>

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The items keep the order of the array and leave none out, because ShowValues uses the index from
// FindChoice as the row in the list.
template <std::size_t N> QStringList Items(const std::array<std::string_view, N>& choices) {
    QStringList items;
    for (std::string_view choice : choices) {
        items << Q(choice);
    }
    return items;
}

// The lists in the window's order, each with its choices' lookup.
int FindInList(int list, std::string_view value) {
    // Any number other than 0, 1 or 2 is looked up among the stop bits, so a fifth list would need
    // a case of its own.
    switch (list) {
    case 0:
        return FindChoice(kRateChoices, value);
    case 1:
        return FindChoice(kDataBitsChoices, value);
    case 2:
        return FindChoice(kParityChoices, value);
    default:
        return FindChoice(kStopBitsChoices, value);
    }
}

// Writes every key of CurrentSettings into the settings file and tells a failed write (with its
// reason) from key lines the file lacks, which stay silent as in every window.
ChoiceResult SaveCurrentSettings() {
    const WriteResult saved = SaveSettingsRecord(SettingsFilePath, CurrentSettings);
    if (saved) {
        return {};
    }
    const int cause = saved.error;
    std::error_code error;
    // The overload with an error_code does not throw. It returns false when the file's state
    // cannot be read, so that case is reported like a missing file.
    if (!std::filesystem::exists(SettingsFilePath, error)) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    SettingsRecord stored = CurrentSettings;
    // A file that reads back equal to CurrentSettings counts as saved, although the write reported
    // a failure.
    if (LoadSettingsRecord(SettingsFilePath, stored) == 0 && stored == CurrentSettings) {
        return {};
    }
    // Without an error number there is no system reason to show, so the result is KeyMissing
    // rather than WriteFailed.
    if (cause == 0) {
        return {ChoiceWrite::KeyMissing, {}};
    }
    return {ChoiceWrite::WriteFailed, std::strerror(cause), cause};
}

} // namespace

CPortSettings::CPortSettings(QWidget* owner) : CModelessWindow(kWidthDlu, kHeightDlu, owner) {
    setObjectName(QStringLiteral("portSettings"));
    setWindowTitle(QStringLiteral("Vexal - COM Port Settings"));
    static constexpr const char* kLabels[] = {
        "Bits Per Second:", "Data Bits:", "Parity:", "Stop Bits:"};
    static constexpr const char* kLabelNames[] = {"rateLabel", "dataBitsLabel", "parityLabel",
                                                  "stopBitsLabel"};
    static constexpr const char* kListNames[] = {"rateList", "dataBitsList", "parityList",
                                                 "stopBitsList"};
    for (int i = 0; i < 4; ++i) {
        // Rows lie 18 units apart: the lists start at 14, 32, 50 and 68, their labels 2 units
        // lower, which leaves the buttons at 92 clear.
        const int y = 14 + 18 * i;
        AddStatic(kLabelNames[i], 14, y + 2, 62, 8, QString::fromLatin1(kLabels[i]));
        lists_[i] = AddDropList(kListNames[i], 80, y, 80, 128, {}, true);
        // The row number is captured by value, since the loop variable is gone when the signal
        // arrives.
        connect(lists_[i], &QComboBox::activated, this,
                [this, i](int index) { OnChoose(i, index); });
    }
    defaultButton_ = AddButton("defaultButton", QStringLiteral("DEFAULT"), 12, 92, 46, 14);
    setButton_ = AddButton("setButton", QStringLiteral("SET"), 65, 92, 46, 14);
    okButton_ = AddButton("okButton", QStringLiteral("OK"), 118, 92, 46, 14);
    connect(defaultButton_, &QPushButton::clicked, this, [this] { OnDefault(); });
    connect(setButton_, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OnOkButton(); });
    SwallowDialogKeys(false, true);

    // The step depends on this window's own flag and not on a shared request, so SET in one
    // settings window does not redraw the lists of another.
    SetTickSteps({{.serve = [this] { ServeRefresh(); },
                   .due = [this] { return refreshPending_ ? 1 : AppTick::kNotDue; }}});
}

void CPortSettings::OnInitDialog() {
    // The copy is taken first because SetButtonStates compares it with CurrentSettings.
    working_ = CurrentSettings;
    lists_[0]->addItems(Items(kRateChoices));
    lists_[1]->addItems(Items(kDataBitsChoices));
    lists_[2]->addItems(Items(kParityChoices));
    lists_[3]->addItems(Items(kStopBitsChoices));
    // Filling an empty list makes its first item current. Without the reset, a stored value that
    // is no choice would appear as that first item, because ShowValues passes over it.
    for (QComboBox* list : lists_) {
        // Nothing is chosen until a value is shown.
        list->setCurrentIndex(-1);
    }
    SetButtonStates();
    ShowValues(CurrentSettings);
    PlaceWindowAtPercent(this, 50.0, 20.0);
    okButton_->setFocus();
    CModelessWindow::OnInitDialog();
}

void CPortSettings::ServeRefresh() {
    if (!refreshPending_) {
        return;
    }
    refreshPending_ = false;
    SetButtonStates();
    ShowValues(CurrentSettings);
}

void CPortSettings::SetButtonStates() {
    // SET looks at the pending choices, DEFAULT at the values in force. With 9600, 8, None, 1 in
    // force and another rate picked, SET is enabled and DEFAULT stays grey.
    setButton_->setEnabled(LineParametersDiffer(working_, CurrentSettings));
    defaultButton_->setEnabled(LineParametersDifferFromDefaults(CurrentSettings));
}

void CPortSettings::ShowValues(const SettingsRecord& record) {
    for (int i = 0; i < 4; ++i) {
        const int index = FindInList(i, record.*kLineParameterFields[i].field);
        // A value that is no choice leaves the list as it was.
        if (index >= 0) {
            lists_[i]->setCurrentIndex(index);
        }
    }
}

void CPortSettings::OnChoose(int list, int index) {
    if (index < 0) {
        return;
    }
    // The choice goes into the working copy alone; CurrentSettings and the port keep their values
    // until SET or OK.
    working_.*kLineParameterFields[list].field = lists_[list]->itemText(index).toStdString();
    ShowValues(working_);
    SetButtonStates();
}

bool CPortSettings::ReopenPort() {
    // The leading :: is needed, as the member of the same name hides the global function. That
    // function's result decides about the refresh requests, while the caller gets whether the port
    // is connected now.
    if (::ReopenPort(CurrentSettings, Session)) {
        RaiseWindowRefreshRequests();
    }
    return PortConnected(Session);
}

void CPortSettings::OnSet() {
    CarryOverLineParameters(working_, CurrentSettings);
    ReportSettingWrite(SaveCurrentSettings());
    // With no port connected, SET just saves and opens nothing. The error box appears when a port
    // that was connected does not come back.
    if (Session.connected && !ReopenPort()) {
        ShowErrorBox(QStringLiteral(": Error"), QString(),
                     QStringLiteral("  \"") + Q(CurrentSettings.COM_PORT) +
                         QStringLiteral("\" is not available."),
                     QStringLiteral("Check \"Detailed COM Port List\"."));
    }
    // With both records equal again, the coming refresh greys SET.
    working_ = CurrentSettings;
    refreshPending_ = true;
}

void CPortSettings::OnDefault() {
    if (!AskOkCancel(QStringLiteral(": Confirmation"),
                     QStringLiteral("Are you sure you want to restore the default settings? "),
                     QString(), QString())) {
        return;
    }
    // Both records are reset, so no difference is left for SET or for the question in OnOkButton.
    // The other settings are not touched here.
    SetDefaultLineParameters(working_);
    SetDefaultLineParameters(CurrentSettings);
    ReportSettingWrite(SaveCurrentSettings());
    // The port named by CurrentSettings now, whether or not one was connected.
    ReopenPort();
    ShowTimedInfo(QStringLiteral("Settings have been reset to default values."));
    activateWindow();
    refreshPending_ = true;
}

void CPortSettings::OnOkButton() {
    // Refusing the question drops the pending choices, and the window closes either way.
    if (LineParametersDiffer(working_, CurrentSettings) &&
        AskOkCancel(QStringLiteral(": Confirmation"), QString(),
                    QStringLiteral("Settings have been changed."),
                    QStringLiteral("Is it OK to save this configuration?"))) {
        // Only the four line parameters: a port or function key chosen meanwhile in another
        // window stays as it is.
        CarryOverLineParameters(working_, CurrentSettings);
        // CurrentSettings must hold the new values before this call, which opens the port with
        // them. Unlike SET, it runs without a connection too, and its result is not reported.
        ReopenPort();
        ReportSettingWrite(SaveCurrentSettings());
    }
    EndDialog(0);
}

void CPortSettings::OnOK() {
    // Enter on a control that is no button: the dialog's OK.
    OnOkButton();
}

// Left empty so that a dialog cancel does not end the window.
void CPortSettings::OnCancel() {}

// Pending choices are lost without a question; what SET has applied stays.
void CPortSettings::OnCloseBox() {
    EndDialog(0);
}

bool CPortSettings::PreTranslateKey(QKeyEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = event->key();
        // Qt has two codes for Enter, Key_Return for the main key and Key_Enter for the keypad.
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Nothing can be typed into the lists' edit fields.
        if (TypesCharacter(event, focusWidget())) {
            return true;
        }
        // On a focused button, Enter is left to the base class, so that DEFAULT or SET is not
        // taken for OK. The cast also gives null when no control has the focus, and Enter then
        // means OK.
        if (enter && qobject_cast<QPushButton*>(focusWidget()) == nullptr) {
            OnOkButton();
            return true;
        }
    }
    return CModelessWindow::PreTranslateKey(event);
}
