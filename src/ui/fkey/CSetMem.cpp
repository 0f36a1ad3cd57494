/*
 * Shows the ten function key texts and moves them between four places: the edit fields, edit_,
 * CurrentSettings.MEM and the settings file, whose last known content is saved_. Loading fills
 * saved_ and edit_ from the file. Leaving edit mode takes the fields into edit_ and
 * CurrentSettings, SAVE writes edit_ to the file, and UNDO puts saved_ back everywhere else. The
 * terminal screen is never called directly: keys and buttons raise global request flags for it,
 * and requests to this window arrive as flags that its tick steps watch.
 */
#include "ui/fkey/CSetMem.h"

#include "settings/SettingChoice.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStore.h"
#include "state/NoticeFlags.h"
#include "ui/messages/CConfirmSimple.h"
#include "ui/messages/CYesNo.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/messages/SettingsWriteReport.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <string>

// Both ways of closing store it through StoreRect, and OnInitDialog uses only its top-left corner.
QRect FunctionKeyTableRect;

namespace {

// Tops of the ten rows in dialog units; a gap parts F5 from F6.
constexpr std::array<int, CSetMem::kKeys> kRowTops = {14, 33, 52, 70, 89, 113, 132, 150, 169, 188};
// Horizontal layout in dialog units: a field ends at 8 + 200 = 208, its key button runs from 215
// to 260, and 8 units remain to the right edge of the 268-unit client area.
constexpr int kFieldLeft = 8;
constexpr int kFieldWidth = 200;
constexpr int kFieldHeight = 13;
constexpr int kKeyButtonLeft = 215;
constexpr int kButtonWidth = 45;
constexpr int kButtonHeight = 14;
constexpr int kBottomRowTop = 210;

// The bottom row, left to right, spread over the width of the rows above.
struct BottomButton {
    const char* objectName;
    const char* text;
    int left;
};
// The constructor assigns undoButton_ to sendButton_ by index from this table, so a new or moved
// row needs the same change there.
constexpr std::array<BottomButton, 5> kBottomButtons = {{
    {"undoButton", "UNDO", 8},
    {"saveButton", "SAVE", 60},
    {"editButton", "EDIT", 112},
    {"okButton", "OK", 163},
    {"sendButton", "SEND", 215},
}};

// Text of the fields in edit mode (red 0, green 0, blue 255) and outside it.
const QColor kEditColour = QColor::fromRgb(0, 0, 255);
const QColor kViewColour = QColor::fromRgb(0, 0, 0);

QString FromSetting(const std::string& text) {
    return QString::fromStdString(text);
}

// For mouse clicks, whose clicked signal carries no modifiers; PreTranslateKey takes them from its
// key event instead.
bool CtrlHeld() {
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

// There is one slot, not a queue: a second request made before the first is served replaces its
// index and append flag.
void RequestFunctionKey(int k, bool append) {
    FunctionKeyIndex = k;
    FunctionKeyAppend = append;
    FunctionKeyRequest = true;
}

} // namespace

CSetMem::CSetMem(QWidget* owner) : CModelessWindow(kWidthDlu, kHeightDlu, owner) {
    setObjectName(QStringLiteral("functionKeyTable"));
    setWindowTitle(QStringLiteral("Vexal - Function Key Table"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // Names and labels count from 1 but indexes from 0: k = 0 gives editF1, buttonF1 and the label
    // F1, and stands for MEM[0].
    for (int k = 0; k < kKeys; ++k) {
        const std::string field = "editF" + std::to_string(k + 1);
        const std::string button = "buttonF" + std::to_string(k + 1);
        fields_[k] = AddEdit(field.c_str(), kFieldLeft, kRowTops[k], kFieldWidth, kFieldHeight,
                             kMaxTextLength);
        keyButtons_[k] = AddButton(button.c_str(), QStringLiteral("F%1").arg(k + 1), kKeyButtonLeft,
                                   kRowTops[k], kButtonWidth, kButtonHeight);
        // k is captured by value because the loop variable is gone by the time a click arrives.
        connect(keyButtons_[k], &QPushButton::clicked, this, [this, k] { OnFunctionKeyButton(k); });
    }
    std::array<QPushButton*, kBottomButtons.size()> bottom{};
    for (std::size_t b = 0; b < kBottomButtons.size(); ++b) {
        const BottomButton& row = kBottomButtons[b];
        bottom[b] = AddButton(row.objectName, QString::fromLatin1(row.text), row.left,
                              kBottomRowTop, kButtonWidth, kButtonHeight);
        // An auto-default button in a Qt dialog can take Enter as a click; here Enter belongs to
        // PreTranslateKey.
        bottom[b]->setAutoDefault(false);
    }
    undoButton_ = bottom[0];
    saveButton_ = bottom[1];
    editButton_ = bottom[2];
    okButton_ = bottom[3];
    sendButton_ = bottom[4];
    for (QPushButton* button : keyButtons_) {
        button->setAutoDefault(false);
    }
    connect(undoButton_, &QPushButton::clicked, this, &CSetMem::OnUndo);
    connect(saveButton_, &QPushButton::clicked, this, &CSetMem::OnSave);
    connect(editButton_, &QPushButton::clicked, this, &CSetMem::OnEdit);
    connect(okButton_, &QPushButton::clicked, this, &CSetMem::CloseByUser);
    connect(sendButton_, &QPushButton::clicked, this, &CSetMem::OnSend);

    SetTickSteps({
        // A reload discards edits not yet taken over.
        {.request = &FunctionKeyTableRefreshRequest,
         .serve = [this] { LoadTexts(); },
         .ready = [this] { return !HeldOpen(); }},
        CloseStep(&FunctionKeyTableCloseRequest),
    });
}

void CSetMem::OnInitDialog() {
    // A close request left over from before the opening must not end the window that is just
    // appearing.
    FunctionKeyTableCloseRequest = false;
    for (QLineEdit* field : fields_) {
        field->setEnabled(false);
    }
    saveButton_->setEnabled(false);
    undoButton_->setEnabled(false);
    ApplyEditColours();
    LoadTexts();
    // On the first opening the rectangle is empty and the framework's position stands.
    if (!FunctionKeyTableRect.isEmpty()) {
        move(FunctionKeyTableRect.topLeft());
    }
    CModelessWindow::OnInitDialog();
    okButton_->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Texts

void CSetMem::LoadTexts() {
    int errors = 0;
    for (int k = 0; k < kKeys; ++k) {
        // Declared inside the loop so that a key that cannot be read does not inherit the text of
        // the key before it.
        std::string value;
        if (!ReadSettingValue(SettingsFilePath, FunctionKeyKeyOf(k), value)) {
            ++errors;
        }
        saved_[k] = FromSetting(value);
    }
    if (errors > 0) {
        ShowStockMessage(QStringLiteral("ini file error !"), QStringLiteral("Vexal Error"),
                         StockIcon::Warning, this);
    }
    edit_ = saved_;
    ShowEditTexts();
}

void CSetMem::ShowEditTexts() {
    for (int k = 0; k < kKeys; ++k) {
        fields_[k]->setText(edit_[k]);
        // setText leaves the cursor at the end, which would scroll a long text so that its
        // beginning is hidden.
        fields_[k]->setCursorPosition(0);
    }
}

// Fills edit_ only; CurrentSettings gets the texts separately, when OnEdit leaves edit mode.
void CSetMem::TakeEditTexts() {
    for (int k = 0; k < kKeys; ++k) {
        edit_[k] = fields_[k]->text();
    }
}

void CSetMem::ApplyEditColours() {
    const QColor colour = editMode_ ? kEditColour : kViewColour;
    for (QLineEdit* field : fields_) {
        QPalette palette = field->palette();
        // The fields are disabled outside edit mode, and Qt draws those from the Disabled group,
        // usually grey. Setting all three groups keeps the text in the chosen colour in either
        // state.
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Text, colour);
        }
        field->setPalette(palette);
    }
    update();
}

// Text still being typed does not count, because CurrentSettings takes it only at ENTER. With "A"
// saved and "B" typed the result is false until ENTER, then true.
bool CSetMem::SettingsDifferFromSaved() const {
    for (int k = 0; k < kKeys; ++k) {
        if (FromSetting(CurrentSettings.MEM[k]) != saved_[k]) {
            return true;
        }
    }
    return false;
}

void CSetMem::WriteEditTexts() {
    // The loops here index values and results up to kKeys - 1, so kFunctionKeyCount must not be
    // less than kKeys.
    std::array<std::string, kFunctionKeyCount> values;
    for (int k = 0; k < kKeys; ++k) {
        values[static_cast<std::size_t>(k)] = edit_[k].toStdString();
    }
    // The ten keys go to the file in one rewrite, never half of them.
    const auto results = SetFunctionKeyChoices(values);
    for (int k = 0; k < kKeys; ++k) {
        const ChoiceResult& result = results[static_cast<std::size_t>(k)];
        // A key the file could not take keeps its old saved text: the change is still unsaved.
        // A key line missing from the file stays missing (the load reported it).
        ReportSettingWrite(result);
        // If F3 reports WriteFailed, saved_[2] keeps the old text, so SettingsDifferFromSaved
        // still sees the change and SAVE or closing asks again.
        if (result.code != ChoiceWrite::WriteFailed) {
            saved_[k] = edit_[k];
        }
    }
}

bool CSetMem::AskYesNo(const QString& question) {
    CYesNo ask(this);
    ask.message = question;
    ask.DoModal();
    return ask.confirmed;
}

// ---------------------------------------------------------------------------------------------
// Buttons

void CSetMem::OnEdit() {
    editMode_ = !editMode_;
    if (editMode_) {
        editButton_->setText(QStringLiteral("ENTER"));
        for (QLineEdit* field : fields_) {
            field->setEnabled(true);
        }
        // Until ENTER the fields can hold texts that CurrentSettings lacks, so sending, saving and
        // closing by button wait for the end of edit mode.
        for (QPushButton* button : keyButtons_) {
            button->setEnabled(false);
        }
        saveButton_->setEnabled(false);
        okButton_->setEnabled(false);
        sendButton_->setEnabled(false);
        // Enabled before anything is typed; OnUndo itself returns without a question when nothing
        // differs.
        undoButton_->setEnabled(true);
    } else {
        editButton_->setText(QStringLiteral("EDIT"));
        for (QLineEdit* field : fields_) {
            field->setEnabled(false);
        }
        for (QPushButton* button : keyButtons_) {
            button->setEnabled(true);
        }
        okButton_->setEnabled(true);
        sendButton_->setEnabled(true);
        TakeEditTexts();
        // Compares the contents, not whether a field was touched: changing "AT" to "ATZ" and back
        // to "AT" leaves SAVE and UNDO disabled.
        const bool changed = edit_ != saved_;
        saveButton_->setEnabled(changed);
        undoButton_->setEnabled(changed);
        // The new texts are in use from here on even if they are never saved; the file changes
        // only through WriteEditTexts.
        for (int k = 0; k < kKeys; ++k) {
            CurrentSettings.MEM[k] = edit_[k].toStdString();
        }
        // The terminal's function keys and their tooltips take the new texts at once.
        TerminalRefreshRequest = true;
    }
    ApplyEditColours();
}

void CSetMem::OnUndo() {
    // Taken first so that the count below sees what is typed at this moment. In edit mode a key
    // with "A" saved, "B" in CurrentSettings and "C" in its field counts twice, but only zero or
    // not zero matters.
    TakeEditTexts();
    int differences = 0;
    for (int k = 0; k < kKeys; ++k) {
        const QString current = FromSetting(CurrentSettings.MEM[k]);
        if (editMode_ && current != edit_[k]) {
            ++differences;
        }
        if (current != saved_[k]) {
            ++differences;
        }
    }
    if (differences == 0) {
        return;
    }
    CConfirmSimple ask(this);
    ask.message = QStringLiteral("OK to discard the updated data ?");
    ask.DoModal();
    if (!ask.confirmed) {
        return;
    }
    // The file is not touched, since saved_ already mirrors it. Edit mode stays on if it was on.
    edit_ = saved_;
    for (int k = 0; k < kKeys; ++k) {
        CurrentSettings.MEM[k] = saved_[k].toStdString();
    }
    TerminalRefreshRequest = true;
    undoButton_->setEnabled(false);
    ShowEditTexts();
}

void CSetMem::OnSave() {
    // After a complete save a second press ends here without a question.
    if (!SettingsDifferFromSaved()) {
        return;
    }
    if (!AskYesNo(QStringLiteral("Is it OK to save the updated data ?"))) {
        return;
    }
    TakeEditTexts();
    update();
    WriteEditTexts();
}

void CSetMem::OnSend() {
    // With no terminal screen open nothing is raised, so no send is left waiting for a later
    // opening.
    if (TerminalScreenOpen) {
        TerminalSendRequest = true;
        TerminalFocusRequest = true;
    }
}

void CSetMem::OnFunctionKeyButton(int k) {
    if (!FunctionKeyTableOpen) {
        return;
    }
    // Ctrl with a click on F3 requests index 2 with append set.
    RequestFunctionKey(k, CtrlHeld());
    if (TerminalScreenOpen) {
        TerminalFocusRequest = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Keys and closing

bool CSetMem::PreTranslateKey(QKeyEvent* event) {
    // Other key events, such as releases, go on to normal handling; returning true consumes the
    // event.
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // In edit mode Enter is swallowed: it neither sends the command line nor presses the
        // button that then reads ENTER.
        if (!editMode_) {
            TerminalEnterRequest = true;
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        return true;
    }
    // Qt numbers its function keys consecutively, so F4 minus F1 gives index 3. F11 and above fall
    // through.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10) {
        // Unlike the buttons, the keys leave the focus where it is.
        RequestFunctionKey(key - Qt::Key_F1, event->modifiers().testFlag(Qt::ControlModifier));
        return true;
    }
    return false;
}

// Enter and Esc never end the window.
void CSetMem::OnOK() {}
void CSetMem::OnCancel() {}

void CSetMem::OnCloseBox() {
    if (closing_) {
        return;
    }
    // The OK button is disabled in edit mode, so this refusal closes the other way into
    // CloseByUser, which can therefore rely on the fields having been taken over by ENTER.
    if (editMode_) {
        ShowInfoBox(QStringLiteral(": Warning"),
                    QStringLiteral("Quit \"EDIT\" mode to close this dialog."), {}, {});
        return;
    }
    CloseByUser();
}

void CSetMem::CloseByUser() {
    if (closing_) {
        return;
    }
    TakeEditTexts();
    StoreRect();
    MainRefreshRequest = true;
    // The question comes only when something is unsaved, and both answers go on to close the
    // window.
    if (SettingsDifferFromSaved() &&
        AskYesNo(QStringLiteral("Is it OK to save the updated data ?"))) {
        TakeEditTexts();
        update();
        WriteEditTexts();
    }
    // On NO CurrentSettings keeps the unsaved texts until the settings are loaded again.
    closing_ = true;
    // Stopped before EndDialog so that no reload or close request is served on a window that is
    // already ending.
    StopTick();
    MainRefreshRequest = true;
    EndDialog(0);
}

void CSetMem::StoreRect() {
    // The outer frame is stored because QWidget::move places a window by its frame; storing the
    // inner geometry would shift the window by its caption and border at every reopening.
    FunctionKeyTableRect = frameGeometry();
}

// No question is asked when the program closes the table.
void CSetMem::CloseWindow() {
    // This also works in edit mode: texts typed since EDIT are dropped, while those taken by an
    // earlier ENTER stay in CurrentSettings, unsaved.
    closing_ = true;
    StopTick();
    StoreRect();
    // The menu item of the table is offered again.
    MainRefreshRequest = true;
    EndDialog(0);
}
