/*
 * Lets the user pick a port by name and connects or releases it, with selection_ holding the name
 * that SET and OK act on. The list's text and selection_ can differ for a moment after a choice:
 * the tick step FollowSelection copies the text over and sets the SET button anew, and both button
 * handlers take the text again before they decide. What to do is chosen by rule functions from the
 * selection, Session and CurrentSettings. A changed connection or COM_PORT reaches the other
 * windows through refresh request flags.
 */
#include "ui/port/CPortNum.h"

#include "serial/PortConnection.h"
#include "serial/PortWindowRules.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingChoice.h"
#include "settings/SettingsGlobals.h"
#include "state/NoticeFlags.h"
#include "ui/framework/TypedCharacter.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/messages/SettingsWriteReport.h"
#include "ui/port/PortConnectFlow.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The length goes along because a string_view need not end in a zero byte.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

CPortNum::CPortNum(QWidget* owner) : CModelessWindow(kWidthDlu, kHeightDlu, owner) {
    setObjectName(QStringLiteral("portNumber"));
    setWindowTitle(QStringLiteral("Vexal - COM Port Number"));
    AddStatic("portLabel", 12, 12, 30, 8, QStringLiteral("PORT ="));
    portList_ = AddDropList("portList", 44, 10, 70, 128, {}, true);
    setButton_ = AddButton("setButton", QStringLiteral("SET"), 122, 9, 48, 14);
    okButton_ = AddButton("okButton", QStringLiteral("OK"), 122, 30, 48, 14);
    SwallowDialogKeys(true, true);

    // The activated signal comes from the user's choice, not from setCurrentIndex, so
    // ShowSelection and Refresh can set the list without running OnSelectionChange.
    connect(portList_, &QComboBox::activated, this,
            [this](int index) { OnSelectionChange(index); });
    connect(setButton_, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OnOk(); });

    // The first step is due while the list's text or the SET button lags behind; once
    // FollowSelection has run, it is not due again until one of them, COM_PORT or the connection
    // changes.
    SetTickSteps({
        {.serve = [this] { FollowSelection(); },
         .due = [this] { return SelectionFollowed() ? AppTick::kNotDue : 1; }},
        {.request = &PortNumberRefreshRequest, .serve = [this] { Refresh(); }},
        CloseStep(&PortNumberCloseRequest),
    });
}

// The list is filled before ShowSelection, which looks the name up among the items. A close
// request still up from earlier is dropped first, or the close step would act on it in the new
// window.
void CPortNum::OnInitDialog() {
    PortNumberCloseRequest = false;
    FillPortList();
    SelectConfiguredPort(true);
    portList_->setEnabled(Session.portCount != 0);
    ShowCaption();
    ShowSelection();
    CModelessWindow::OnInitDialog();
    okButton_->setFocus();
}

// ---------------------------------------------------------------------------------------------
// The tick

void CPortNum::FollowSelection() {
    TakeSelection();
    setButton_->setEnabled(
        PortNumberSetEnabled(selection_, CurrentSettings.COM_PORT, Session.connected));
}

// The test mirrors FollowSelection. A condition added here that FollowSelection does not bring
// about would keep the step due on every tick.
bool CPortNum::SelectionFollowed() const {
    const std::string text = portList_->currentText().toStdString();
    return text == selection_ &&
           setButton_->isEnabled() ==
               PortNumberSetEnabled(text, CurrentSettings.COM_PORT, Session.connected);
}

// Emptying the list also loses its text, so the name is kept in selection_ meanwhile and shown
// again at the end. A choice not yet applied with SET gives way to COM_PORT, or to "NONE" when
// that port is gone.
void CPortNum::Refresh() {
    ShowCaption();
    portList_->setEnabled(Session.portCount != 0);
    SelectConfiguredPort(false);
    FillPortList();
    ShowSelection();
}

void CPortNum::CloseWindow() {
    PortNumberRefreshRequest = true;
    CModelessWindow::CloseWindow();
}

// ---------------------------------------------------------------------------------------------
// The controls

void CPortNum::FillPortList() {
    portList_->clear();
    portList_->addItem(Q(kNoPortName));
    // Port i lands at index i + 1, after "NONE" at index 0: two ports give three items.
    for (int i = 0; i < Session.portCount; ++i) {
        portList_->addItem(Q(Session.portNames[static_cast<std::size_t>(i)]));
    }
}

// With requireConnection, a port that is present but not connected still gives "NONE", as when the
// window opens; Refresh passes false, and presence is enough. The SET state given here is
// provisional, since FollowSelection sets it again by PortNumberSetEnabled.
void CPortNum::SelectConfiguredPort(bool requireConnection) {
    const bool present =
        IsPortInList(CurrentSettings.COM_PORT, Session.portCount, Session.portNames);
    if (present && (Session.connected || !requireConnection)) {
        selection_ = CurrentSettings.COM_PORT;
        setButton_->setEnabled(true);
    } else {
        selection_ = std::string(kNoPortName);
        setButton_->setEnabled(false);
    }
}

void CPortNum::TakeSelection() {
    selection_ = portList_->currentText().toStdString();
}

void CPortNum::ShowSelection() {
    const QString text = Q(selection_);
    const int index = portList_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        // A name missing from the items is still shown as edit text, and TakeSelection reads it
        // back from there like any item.
        portList_->setCurrentIndex(index);
    } else {
        portList_->setEditText(text);
    }
}

void CPortNum::ShowCaption() {
    setWindowTitle(Q(PortNumberCaption(CurrentSettings.COM_PORT, Session.connected)));
}

void CPortNum::OnSelectionChange(int index) {
    if (index < 0) {
        return;
    }
    const std::string chosen = portList_->itemText(index).toStdString();
    // While connected, even a present port takes the first branch. SET is then grey until
    // FollowSelection decides by PortNumberSetEnabled, which takes the connection into account.
    if (!IsPortInList(chosen, Session.portCount, Session.portNames) || Session.connected) {
        // The list keeps showing the item; the next tick takes it as the selection again.
        selection_ = std::string(kNoPortName);
        setButton_->setEnabled(false);
    } else {
        selection_ = chosen;
        setButton_->setEnabled(true);
    }
    okButton_->setFocus();
}

// ---------------------------------------------------------------------------------------------
// SET, OK, the close box, the keys

void CPortNum::OnSet() {
    // A click can come before the tick has followed the list. With a port connected and another
    // just picked, selection_ is "NONE" at that moment, and SET would act on that instead of the
    // name shown.
    TakeSelection();
    switch (ChoosePortNumberSet(Session.portCount, selection_)) {
    case PortNumberSetAction::NoPorts:
        ShowErrorBox(QStringLiteral(": Error"), QString(), QStringLiteral("Port Sellection Error"),
                     QStringLiteral("No available COM ports detected."));
        return;
    case PortNumberSetAction::Connect:
        // The result is not needed: ConnectChosenPort has shown its own error message. The refresh
        // request then makes Refresh replace a leftover connecting caption and go back to the
        // COM_PORT in force.
        ConnectSelection();
        PortNumberRefreshRequest = true;
        ShowSelection();
        return;
    case PortNumberSetAction::Disconnect:
        Disconnect();
        return;
    }
}

bool CPortNum::ConnectSelection() {
    PortConnectSteps steps;
    steps.showConnecting = [this] {
        setWindowTitle(Q(PortNumberStatusCaption(kConnectingStatus)));
    };
    // ShowCaption reads COM_PORT and Session, not selection_, so both must hold the new port by
    // the time this step is called.
    steps.showConnected = [this] { ShowCaption(); };
    return ConnectChosenPort(selection_, steps);
}

void CPortNum::Disconnect() {
    // The message quotes COM_PORT, so it has to come before SetChoice puts "NONE" there. The other
    // windows are asked to refresh after that, when they can read the new value.
    if (ReleasePort(Session)) {
        ShowInfoBox(QStringLiteral(": Information"), QString(),
                    QStringLiteral("  \"") + Q(CurrentSettings.COM_PORT) +
                        QStringLiteral("\" has been disconnected."),
                    QStringLiteral(" COM port is undefined."));
    } else {
        ShowInfoBox(QStringLiteral(": Information"),
                    QStringLiteral("COM port settings have become undefined."), QString(),
                    QString());
    }
    ReportSettingWrite(SetChoice(&SettingsRecord::COM_PORT, kNoPortName));
    RaiseWindowRefreshRequests();
    ShowSelection();
}

void CPortNum::OnOk() {
    TakeSelection();
    const PortNumberOkAction action =
        ChoosePortNumberOk(selection_, CurrentSettings.COM_PORT, Session.connected);
    // CloseOnly skips the question. Declining it drops the choice, and the window closes in either
    // case.
    if (action != PortNumberOkAction::CloseOnly &&
        AskOkCancel(QStringLiteral(": Confirmation"), QString(),
                    QStringLiteral("Setting has been changed."),
                    QStringLiteral("Is it OK to apply this configuration?"))) {
        if (action == PortNumberOkAction::AskThenDisconnect) {
            Disconnect();
        } else {
            ConnectSelection();
        }
    }
    // These requests go up on every OK, also when nothing was changed.
    PortNumberCloseRequest = false;
    MainRefreshRequest = true;
    CommandFormatRefreshRequest = true;
    TerminalRefreshRequest = true;
    PortDetailsRefreshRequest = true;
    ReleaseOpenFlag();
    EndDialog(0);
}

// Leaves without the question of OnOk: a choice not yet applied is dropped.
void CPortNum::OnCloseBox() {
    PortNumberCloseRequest = false;
    EndDialog(0);
}

// TakeSelection accepts the edit text as the port name without a check, so typed characters would
// become a selection. Returning true ends the key here.
bool CPortNum::PreTranslateKey(QKeyEvent* event) {
    // Nothing can be typed into the port list's edit field.
    if (TypesCharacter(event, focusWidget())) {
        return true;
    }
    return CModelessWindow::PreTranslateKey(event);
}
