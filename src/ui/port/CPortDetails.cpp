#include "ui/port/CPortDetails.h"

#include "serial/PortWindowRules.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/NoticeFlags.h"
#include "ui/messages/CConfirmYesNo.h"
#include "ui/port/PortConnectFlow.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// The length is passed on because a string_view need not end in a null character.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A row at or past the port count gives an empty name, so a click on a row whose port has gone
// does not read a stale entry.
std::string NameOfRow(int row) {
    return row < Session.portCount ? Session.portNames[static_cast<std::size_t>(row)]
                                   : std::string();
}

} // namespace

CPortDetails::CPortDetails(QWidget* owner) : CModelessWindow(kWidthDlu, kHeightDlu, owner) {
    setObjectName(QStringLiteral("portDetails"));
    setWindowTitle(QStringLiteral("Vexal - Detailed COM Port List"));
    hint_ = AddStatic("hintText", 12, 9, 160, 8,
                      QStringLiteral("Select a port to connect from the list below."));
    setButton_ = AddButton("setButton", QStringLiteral("SET"), 176, 6, 45, 14);
    okButton_ = AddButton("okButton", QStringLiteral("OK"), 226, 6, 45, 14);
    // Neither button takes Enter as a default button would.
    setButton_->setAutoDefault(false);
    okButton_->setAutoDefault(false);
    for (int k = 0; k < kRows; ++k) {
        const QByteArray radioName = "rowRadio" + QByteArray::number(k + 1);
        const QByteArray lineName = "rowText" + QByteArray::number(k + 1);
        radios_[k] = AddRadio(radioName.constData(), QString(), 12, RowTopDlu(k), 12, 10);
        lines_[k] = AddStatic(lineName.constData(), 27, RowTopDlu(k), 250, 12);
        connect(radios_[k], &QRadioButton::clicked, this, [this, k] { OnRowClick(k); });
    }
    // One exclusive group, so that the arrow keys move the mark from row to row; the window sets
    // and clears the marks itself (SetMark), none marked included.
    group_ = radios_[0]->group();
    SwallowDialogKeys(true, true);

    connect(setButton_, &QPushButton::clicked, this, [this] { OnSet(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OnOk(); });

    SetTickSteps({
        {.request = &PortDetailsRefreshRequest,
         .serve = [this] { Refresh(); },
         .ready = [] { return !PortDetailsCloseRequest; }},
        {.serve = [this] { ServeClick(); },
         .due = [this] { return clickPending_ ? 1 : AppTick::kNotDue; }},
        CloseStep(&PortDetailsCloseRequest),
    });
}

// selection_ starts as the configured port, so OK without a row click finds no difference and asks
// nothing.
void CPortDetails::OnInitDialog() {
    PortDetailsCloseRequest = false;
    ShowConfiguredPort();
    ShowFields();
    ShowCaption(CurrentSettings.COM_PORT);
    selection_ = CurrentSettings.COM_PORT;
    CModelessWindow::OnInitDialog();
}

void CPortDetails::showEvent(QShowEvent* event) {
    CModelessWindow::showEvent(event);
    // The outer height counts the frame, which is known once the window is shown.
    ApplyHeight();
}

// ---------------------------------------------------------------------------------------------
// The tick

void CPortDetails::Refresh() {
    // A newly loaded configuration overrides the user's choice: selection_ moves to the loaded
    // port and SET stays disabled. The flag is used up here, or by a row click that comes first.
    // An ordinary refresh leaves selection_ alone, so a click still waiting for ServeClick is not
    // lost.
    if (PortDetailsConfigLoaded) {
        PortDetailsConfigLoaded = false;
        selection_ = CurrentSettings.COM_PORT;
        MarkName(selection_);
        setButton_->setEnabled(false);
        ShowCaption(selection_);
    } else {
        ShowCaption(CurrentSettings.COM_PORT);
        ShowConfiguredPort();
    }
    ShowFields();
}

void CPortDetails::ServeClick() {
    // With a close request the close step ends the window in this tick.
    if (!clickPending_ || PortDetailsCloseRequest) {
        return;
    }
    clickPending_ = false;
    // The port list may have changed since the click, so the name is looked up again instead of
    // reusing the row number; found then feeds the rule for SET.
    const bool found = MarkName(selection_);
    ApplySetState(selection_, found);
    ShowFields();
}

void CPortDetails::CloseWindow() {
    PortNumberRefreshRequest = true;
    CModelessWindow::CloseWindow();
}

// ---------------------------------------------------------------------------------------------
// Rows, marks, SET state

void CPortDetails::ShowHint() {
    // Just stores the text; ShowFields puts it on the label, so it has to run afterwards.
    hintText_ = Session.portCount < 1 ? QStringLiteral("No available COM ports detected.")
                                      : QStringLiteral("Select a port from the list below.");
}

void CPortDetails::Layout() {
    for (int k = 0; k < kRows; ++k) {
        radios_[k]->setVisible(k < Session.portCount);
    }
    ApplyHeight();
    ShowFields();
}

// The rule works on the outer height, while setFixedHeight takes the client height, so the frame
// is subtracted. Before the window is visible the frame counts as 0, and showEvent calls this
// again. With 3 ports the last radio starts at 28 + 16 * 2 = 60 dialog units; with 40 ports the
// count is held at kRows, so radios_ is not read past its end. The client height is at least 1.
void CPortDetails::ApplyHeight() {
    const int shown = std::min(Session.portCount, kRows);
    const int lastBottom =
        shown >= 1 ? radios_[shown - 1]->geometry().y() + radios_[shown - 1]->height() : 0;
    const int outer = PortDetailsWindowHeight(shown, lastBottom);
    const int frame = isVisible() ? frameGeometry().height() - height() : 0;
    const int client = std::max(1, outer - frame);
    if (client != height()) {
        setFixedHeight(client);
    }
}

// All marks must change through here, since markedRow_ is what OnRowClick goes back to when it
// ignores a click.
void CPortDetails::SetMark(int row) {
    // An exclusive group keeps one button checked; with none the group is opened for a moment.
    group_->setExclusive(false);
    for (int k = 0; k < kRows; ++k) {
        radios_[k]->setChecked(k == row);
    }
    group_->setExclusive(true);
    markedRow_ = row;
}

void CPortDetails::ClearMarks(int rows) {
    if (markedRow_ < rows) {
        SetMark(-1);
    }
}

bool CPortDetails::MarkName(const std::string& name) {
    ClearMarks(Session.portCount);
    // Both bounds are needed: there may be fewer ports than rows, or more. With the names COM1 and
    // COM3, "COM3" marks row 1; a port listed after the 30th has no row and gives false like an
    // absent one.
    for (int k = 0; k < Session.portCount && k < kRows; ++k) {
        if (Session.portNames[static_cast<std::size_t>(k)] == name) {
            SetMark(k);
            return true;
        }
    }
    return false;
}

void CPortDetails::ApplySetState(const std::string& name, bool found) {
    setButton_->setEnabled(PortDetailsSetEnabled(Session.portCount, found, Session.connected, name,
                                                 CurrentSettings.COM_PORT));
}

void CPortDetails::ShowFields() {
    hint_->setText(hintText_);
    for (int k = 0; k < kRows; ++k) {
        lines_[k]->setText(Q(PortDescriptions[static_cast<std::size_t>(k)]));
    }
}

// The hint is chosen before Layout, because Layout ends in ShowFields, which displays it.
void CPortDetails::ShowConfiguredPort() {
    ShowHint();
    Layout();
    const bool found = MarkName(CurrentSettings.COM_PORT);
    setButton_->setEnabled(false);
    ApplySetState(CurrentSettings.COM_PORT, found);
}

void CPortDetails::ShowCaption(const std::string& port) {
    setWindowTitle(Q(PortDetailsCaption(port, Session.connected)));
}

void CPortDetails::OnRowClick(int row) {
    if (PortDetailsConfigLoaded) {
        PortDetailsConfigLoaded = false;
        // The click is ignored: the mark the button took by itself goes back.
        SetMark(markedRow_);
        return;
    }
    SetMark(row);
    selection_ = NameOfRow(row);
    PortNumberRefreshRequest = true;
    // SET is enabled at once for a quick response; ServeClick decides its lasting state by
    // PortDetailsSetEnabled.
    setButton_->setEnabled(true);
    ShowFields();
    PortDetailsRefreshRequest = true;
    clickPending_ = true;
}

// ---------------------------------------------------------------------------------------------
// SET, OK, the close box

void CPortDetails::ConnectSelection() {
    // The two callbacks let the connect flow change this window's caption as it goes, without
    // knowing the window.
    PortConnectSteps steps;
    steps.showConnecting = [this] {
        setWindowTitle(Q(PortDetailsStatusCaption(kConnectingStatus)));
    };
    steps.showConnected = [this] { ShowCaption(CurrentSettings.COM_PORT); };
    // A copy, so that the name connected and the name marked are the same even if selection_
    // changes in between.
    const std::string chosen = selection_;
    if (ConnectChosenPort(chosen, steps)) {
        MarkName(chosen);
    } else {
        // The next tick restores the caption and the marks.
        PortDetailsRefreshRequest = true;
    }
}

// Choosing the connected port again does nothing; the configured port can still be connected by
// SET while it is disconnected.
void CPortDetails::OnSet() {
    if (selection_ == CurrentSettings.COM_PORT && Session.connected) {
        return;
    }
    ConnectSelection();
}

void CPortDetails::OnOk() {
    // Just a differing selection brings up the question. Declining it, or a connect that fails,
    // does not keep the window open: the steps below run in every case.
    if (selection_ != CurrentSettings.COM_PORT) {
        CConfirmYesNo question;
        question.title = QStringLiteral(": Confirmation");
        question.first = QStringLiteral("Do you want to apply this configuration?");
        question.place = true;
        question.DoModal();
        if (question.confirmed) {
            ConnectSelection();
        }
    }
    MainRefreshRequest = true;
    CommandFormatRefreshRequest = true;
    TerminalRefreshRequest = true;
    PortDetailsCloseRequest = false;
    PortNumberRefreshRequest = true;
    ReleaseOpenFlag();
    EndDialog(0);
}

// Unlike OK, the close box drops a differing selection without asking or connecting.
void CPortDetails::OnCloseBox() {
    PortDetailsCloseRequest = false;
    PortNumberRefreshRequest = true;
    EndDialog(0);
}
