#include "ui/terminal/CTerminalScreen.h"

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "ui/framework/KeyRepeat.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/terminal/CommandLineDisplay.h"
#include "ui/terminal/KeyStateTracker.h"
#include "ui/terminal/LogLinesView.h"
#include "ui/terminal/TerminalKeyMap.h"
#include "ui/terminal/TerminalScreenGlobals.h"
#include "ui/terminal/TerminalScreenLayout.h"
#include "ui/terminal/TransactionWaitFilter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QShowEvent>
#include <QTextDocument>
#include <QWheelEvent>

namespace {

// Ticks until the cursor blink next changes the command line display (CursorBlinkTick).
int TicksToCursorBlink(const CursorBlinkState& blink) {
    CursorBlinkState next = blink;
    std::string text;
    int ticks = 1;
    while (!CursorBlinkTick(next, text) && ticks < 16) {
        ++ticks;
    }
    return ticks;
}

// A Windows colour value is 0x00BBGGRR.
QColor ColourOfColorref(unsigned value) {
    return QColor::fromRgb(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                           static_cast<int>((value >> 16) & 0xFF));
}

const QColor kNavy = ColourOfColorref(0x562401); // red 1, green 36, blue 86
const QColor kWhite = ColourOfColorref(0xFFFFFF);

struct ButtonRow {
    const char* objectName;
    const char* label;
    int functionKey; // 0 to 9, or -1 for SEND and CLEAR
};

// Row 1 then row 2, column by column.
constexpr ButtonRow kButtonTable[CTerminalScreen::kButtons] = {
    {"buttonF1", "F 1", 0}, {"buttonF2", "F 2", 1},   {"buttonF3", "F 3", 2},
    {"buttonF4", "F 4", 3}, {"buttonF5", "F 5", 4},   {"buttonSend", "SEND", -1},
    {"buttonF6", "F 6", 5}, {"buttonF7", "F 7", 6},   {"buttonF8", "F 8", 7},
    {"buttonF9", "F 9", 8}, {"buttonF10", "F 10", 9}, {"buttonClear", "CLEAR", -1},
};
constexpr int kSendButton = 5;
constexpr int kClearButton = 11;

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A tooltip shows a text that looks like markup as markup; a function key text ("A<B>C") is
// shown as it stands, its spaces kept.
QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// A stored log line as the line control shows it: Latin-1, without its CR.
QString LineText(const std::string& line) {
    QString text = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

CTerminalScreen::CTerminalScreen(SettingsRecord& settings, PortSession& session, QWidget* owner)
    : CModelessWindow(1, 1, owner), settings_(settings), session_(session) {
    setObjectName(QStringLiteral("terminalScreen"));
    // A top-level window of its own with caption, system menu and minimise button; only the
    // program sets its size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Vexal - Terminal Screen"));
    // The window is drawn whole by paintEvent in its own background colour.
    setAutoFillBackground(false);

    // The windows' key filters swallow some keys; the key state must still see them.
    KeyStateTracker::Instance().InstallFirst();
    // The Insert toggle is the application's: pressed in another window, it changes the mode
    // here as well, and the caption shows it at once.
    connect(&KeyStateTracker::Instance(), &KeyStateTracker::InsertToggleChanged, this,
            [this] { UpdateTerminalTitle(); });

    terminalFont_ = TerminalFont();
    auto makeText = [this](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFont(terminalFont_);
        // Transparent: the window's background shows through, in the colour of the scheme.
        label->setAutoFillBackground(false);
        return label;
    };
    prompt_ = makeText(QStringLiteral("prompt"));
    prompt_->setText(QStringLiteral(">"));
    // The command line repaints only what changed of it (the blink: one character cell).
    commandLine_ = new CommandLineDisplay(this);
    commandLine_->setObjectName(QStringLiteral("commandLine"));
    commandLine_->setFont(terminalFont_);
    // Filled in the window's background colour (ApplyColours gives it as the palette's window
    // colour), which is all that lies below it: opaque, a repaint of the line (each blink of
    // the cursor mark) paints the line alone, not the window beneath it as well.
    commandLine_->setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < kLogLines; ++i) {
        logLines_[i] = makeText(QStringLiteral("logLine%1").arg(i));
        logLines_[i]->setGeometry(TerminalLogLineRect(i));
        // Drawn by the log view below, which can scroll what it drew.
        logLines_[i]->hide();
    }
    logView_ = new LogLinesView(this, logLines_);
    logView_->lower();

    for (int b = 0; b < kButtons; ++b) {
        const ButtonRow& row = kButtonTable[b];
        auto* button = new QPushButton(QString::fromLatin1(row.label), this);
        button->setObjectName(QString::fromLatin1(row.objectName));
        button->setAutoDefault(false);
        buttons_[b] = button;
        if (row.functionKey >= 0) {
            const int k = row.functionKey;
            connect(button, &QPushButton::clicked, this, [this, k] {
                const bool append =
                    QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
                LoadFunctionKeyNow(k, append);
            });
        }
    }
    connect(buttons_[kSendButton], &QPushButton::clicked, this,
            &CTerminalScreen::SendCommandLineNow);
    connect(buttons_[kClearButton], &QPushButton::clicked, this,
            &CTerminalScreen::ClearCommandLineNow);
    LayOutControls();

    SetTickSteps({
        {.serve = [this] { foreground_ = isActiveWindow(); },
         .due = [this] { return isActiveWindow() != foreground_ ? 1 : AppTick::kNotDue; }},
        {.request = &TerminalFocusRequest,
         .serve =
             [this] {
                 activateWindow();
                 raise();
             }},
        {.request = &TerminalResetRequest, .serve = [this] { ResetScreen(); }},
        {.request = &TerminalSendRequest, .serve = [this] { SendCommandLineNow(); }},
        {.request = &TerminalRefreshRequest, .serve = [this] { RefreshScreen(); }},
        {.request = &FunctionKeyRequest,
         .serve = [this] { LoadFunctionKeyNow(FunctionKeyIndex, FunctionKeyAppend); }},
        // Enter in the function key table sends the command line as it stands, by the same rules
        // as SEND.
        {.request = &TerminalEnterRequest, .serve = [this] { SendCommandLineNow(); }},
        {.serve = [this] { BlinkCursor(); },
         .due =
             [this] { return foreground_ ? TicksToCursorBlink(CommandBlink) : AppTick::kNotDue; }},
        // The window manager's frame is known only once the window is up: keep the outer size.
        {.serve = [this] { ApplyWindowSize(); },
         .due = [this] { return WindowSizeApplied() ? AppTick::kNotDue : 1; }},
        CloseStep(&TerminalCloseRequest),
    });
}

CTerminalScreen::~CTerminalScreen() {
    TransactionWaitFilter::Instance().End();
}

void CTerminalScreen::OnInitDialog() {
    TerminalCloseRequest = false;
    // A send asked for while no screen was open (Enter in the function key table) was meant for
    // no command line shown to the user: a screen that opens sends nothing by itself.
    TerminalSendRequest = false;
    TerminalEnterRequest = false;
    ResetTransactionState();
    RenewTooltips();
    ApplyColours();
    prompt_->setText(QString::fromLatin1(TerminalPromptText(settings_.LINE_NUM)));
    SetDisplayText({}, false);
    UpdateTerminalTitle();
    LayOutControls();
    ApplyWindowSize();
    // Centred with its final size; a rectangle kept from the last opening wins.
    CenterWindowOnScreen(this);
    RefreshLogView();
    update();
    if (!TerminalWindowRect.isEmpty()) {
        move(TerminalWindowRect.topLeft());
    }
    buttons_[kSendButton]->setFocus();
    StartTick();
}

void CTerminalScreen::OnTimer(int id) {
    if (closing_) {
        return;
    }
    CModelessWindow::OnTimer(id);
}

int CTerminalScreen::TicksUntilDue(int id) const {
    return closing_ ? AppTick::kNotDue : CModelessWindow::TicksUntilDue(id);
}

void CTerminalScreen::TicksSkipped(int id, int count) {
    // The blink counts every tick, also those left out because it had nothing to show on them.
    if (id == kTickTimer && !closing_) {
        for (int i = 0; i < count; ++i) {
            BlinkCursor();
        }
    }
}

void CTerminalScreen::ResetScreen() {
    ResetTerminalLog();
    BlankLogLines();
    // The emptied command line shows at once, not only at the next blink of its cursor mark.
    SetDisplayText(CommandLine, false);
    UpdateTerminalTitle();
}

void CTerminalScreen::RefreshScreen() {
    RenewTooltips();
    ApplyColours();
    update();
    LayOutControls();
    ApplyWindowSize();
    UpdateTerminalTitle();
    RefreshLogView();
}

void CTerminalScreen::BlinkCursor() {
    if (!foreground_) {
        return;
    }
    std::string text;
    if (CursorBlinkTick(CommandBlink, text)) {
        // Drawn at once: the blink is all the tick has to do, and needs no further round of
        // the event loop for its repaint.
        SetDisplayText(text, true);
    }
}

void CTerminalScreen::CloseWindow() {
    CloseScreen();
}

void CTerminalScreen::CloseScreen() {
    closing_ = true;
    StopTick();
    TerminalRefreshRequest = true;
    TerminalWindowRect = frameGeometry();
    EndDialog(0);
}

void CTerminalScreen::OnCloseBox() {
    if (closing_) {
        return;
    }
    TerminalCloseRequest = false;
    MainRefreshRequest = true;
    CloseScreen();
}

// Enter and Esc never end the window.
void CTerminalScreen::OnOK() {}
void CTerminalScreen::OnCancel() {}

void CTerminalScreen::FollowKeyState(QKeyEvent* event) {
    // The same event counts once, whichever of the two filters sees it first.
    KeyStateTracker::Instance().NoteKey(event);
}

bool CTerminalScreen::PreTranslateKey(QKeyEvent* event) {
    FollowKeyState(event);
    if (event->type() != QEvent::KeyPress || closing_) {
        return false;
    }
    // A key may start a transaction, whose wait loop lets the events in: the window stays
    // until the handler has returned.
    const HoldOpen hold(this);
    const bool ctrl = CtrlHeld(event);
    const TerminalKey key = TerminalKeyOf(event->key(), ctrl);
    // A held Enter sends a command for each repeat, but none once it is let go: a repeat
    // overtaken by the key's release (it waited behind an exchange or a repaint) is dropped.
    if (key == TerminalKey::Enter && IsKeyRepeat(event) &&
        TransactionWaitFilter::Instance().KeyLetGoAhead(event->key())) {
        return true;
    }
    KeyAction action;
    {
        const TransactionWaitScope wait;
        action = HandleTerminalKey(key, ctrl, *this, clipboard_);
        if (key == TerminalKey::Enter) {
            // The repeats that came in while the command ran are dropped now, through the
            // filter, not taken as presses of their own once this handler returns.
            TransactionWaitFilter::Instance().Pump();
        }
    }
    switch (action) {
    case KeyAction::PassOn: {
        const bool overwrite = KeyStateTracker::Instance().InsertToggled();
        // Whole code points: a character beyond U+FFFF is one character, not two halves.
        for (const char32_t c : TypedCharacters(event).toUcs4()) {
            TypeCharacter(c, overwrite);
        }
        return false;
    }
    case KeyAction::RebuildCaption:
        UpdateTerminalTitle();
        return true;
    case KeyAction::FunctionKeyLoaded:
        TerminalRefreshRequest = true;
        return true;
    case KeyAction::Consumed:
        break;
    }
    return true;
}

void CTerminalScreen::UpdateTerminalTitle() {
    setWindowTitle(FromView(TerminalTitleText(
        settings_, session_.connected, KeyStateTracker::Instance().InsertToggled(), OperationLog)));
}

void CTerminalScreen::SendCommandLineNow() {
    const HoldOpen hold(this);
    const TransactionWaitScope wait;
    SendCommandLine(*this);
}

void CTerminalScreen::LoadFunctionKeyNow(int k, bool append) {
    LoadFunctionKey(k, append);
    TerminalRefreshRequest = true;
}

void CTerminalScreen::ClearCommandLineNow() {
    ClearCommandLine();
}

void CTerminalScreen::CopyLogPageNow() {
    CopyLogPage(clipboard_);
}

void CTerminalScreen::CopyLogAllNow() {
    CopyLogAll(clipboard_);
}

void CTerminalScreen::ClearAllLogEntries() {
    if (OperationLog.LogLineCount == 0) {
        return;
    }
    if (!AskOkCancel(QStringLiteral(": Confirmation"), FromView(kClearLogQuestion), QString(),
                     QString())) {
        return;
    }
    ClearLogEntries(OperationLog);
    BlankLogLines();
    SetDisplayText({}, false);
    UpdateTerminalTitle();
}

void CTerminalScreen::RequestFunctionKeyTable() {
    if (!FunctionKeyTableOpen) {
        FunctionKeyTableOpenRequest = true;
    }
}

void CTerminalScreen::RequestOption() {
    if (!ScreenOptionOpen) {
        ScreenOptionOpenRequest = true;
    }
}

QMenu* CTerminalScreen::BuildContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("terminalContextMenu"));
    auto add = [menu, this](const char* name, const char* label, void (CTerminalScreen::*slot)()) {
        QAction* action = menu->addAction(QString::fromLatin1(label));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    add("menuCopyPage", "Copy Log - Page", &CTerminalScreen::CopyLogPageNow);
    add("menuCopyAll", "Copy Log - All ", &CTerminalScreen::CopyLogAllNow);
    add("menuClearLog", "Clear All Log Entries ", &CTerminalScreen::ClearAllLogEntries);
    menu->addSeparator();
    add("menuFunctionKeyTable", "Function Key Table", &CTerminalScreen::RequestFunctionKeyTable);
    menu->addSeparator();
    add("menuOption", "Option", &CTerminalScreen::RequestOption);
    return menu;
}

void CTerminalScreen::contextMenuEvent(QContextMenuEvent* event) {
    const HoldOpen hold(this);
    QMenu* menu = BuildContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

void CTerminalScreen::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta < 0) {
        ScrollLogDown(*this);
    } else if (delta > 0) {
        ScrollLogUp(*this);
    }
    CDialogBase::wheelEvent(event);
}

void CTerminalScreen::showEvent(QShowEvent* event) {
    CDialogBase::showEvent(event);
    if (shownOnce_) {
        return;
    }
    shownOnce_ = true;
    // Now the frame is known: the outer size is the one wanted, and a first opening is centred
    // with it.
    ApplyWindowSize();
    if (TerminalWindowRect.isEmpty()) {
        CenterWindowOnScreen(this);
    }
}

void CTerminalScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

void CTerminalScreen::RenewTooltips() {
    for (int b = 0; b < kButtons; ++b) {
        const int k = kButtonTable[b].functionKey;
        if (k >= 0) {
            buttons_[b]->setToolTip(PlainToolTip(QString::fromStdString(settings_.MEM[k])));
        }
    }
}

void CTerminalScreen::ApplyColours() {
    const std::string& scheme = settings_.BK_COLOR;
    dark_ = scheme == "NAVY" || scheme == "BLACK";
    const QPalette system = QApplication::palette();
    if (scheme == "BLACK") {
        background_ = Qt::black;
    } else if (scheme == "NAVY") {
        background_ = kNavy;
    } else {
        background_ = system.color(QPalette::Button);
    }
    textColour_ = dark_ ? kWhite : system.color(QPalette::WindowText);
    auto paint = [this](QWidget* text) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, textColour_);
        palette.setColor(QPalette::Window, background_);
        text->setPalette(palette);
    };
    paint(prompt_);
    paint(commandLine_);
    for (QLabel* line : logLines_) {
        paint(line);
    }
    logView_->SetBackground(background_);
    logView_->update();
}

void CTerminalScreen::LayOutControls() {
    prompt_->setGeometry(TerminalPromptRect());
    prompt_->setText(QString::fromLatin1(TerminalPromptText(settings_.LINE_NUM)));
    FitPromptArea();
    commandLine_->setGeometry(TerminalCommandLineRect(settings_.LINE_NUM));
    commandLine_->raise(); // drawn over the prompt's empty right part
    const bool shown = settings_.FUNC_KEY == "ON";
    for (int b = 0; b < kButtons; ++b) {
        buttons_[b]->setGeometry(TerminalButtonRect(b % kTerminalButtonColumns,
                                                    b / kTerminalButtonColumns, settings_.INPUT_MAX,
                                                    settings_.LINE_NUM));
        buttons_[b]->setVisible(shown);
    }
}

// The prompt's control reaches under the command line, but its text takes only its left end.
// The control covers the pixels of its text alone, so a repaint of the command line (each blink
// of the cursor mark) does not draw the prompt below it again; what shows is the same.
void CTerminalScreen::FitPromptArea() {
    const QFontMetrics metrics(prompt_->font());
    const QRect text = prompt_->contentsRect();
    // The label draws its text from the top left of its contents, on the baseline one ascent
    // below; the bounding rectangle holds every pixel the text touches, plus one for safety.
    const QRect ink = metrics.boundingRect(prompt_->text())
                          .translated(text.left(), text.top() + metrics.ascent())
                          .adjusted(-1, -1, 1, 1);
    prompt_->setMask(QRegion(QRect(0, 0, ink.right() + 1, prompt_->height()) & prompt_->rect()));
}

QSize CTerminalScreen::WantedClientSize() const {
    const QSize outer = TerminalWindowSize(settings_.INPUT_MAX, settings_.LINE_NUM,
                                           settings_.FUNC_KEY, DisplayScalePercent);
    // The frame the window manager adds, known once the window is shown.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    return outer - frame;
}

bool CTerminalScreen::WindowSizeApplied() const {
    const QSize client = WantedClientSize();
    return size() == client && minimumSize() == client && maximumSize() == client;
}

void CTerminalScreen::ApplyWindowSize() {
    if (!WindowSizeApplied()) {
        setFixedSize(WantedClientSize());
    }
}

void CTerminalScreen::ShowLogTexts() {
    const auto texts = LogViewTexts(OperationLog, settings_.LINE_NUM);
    std::array<QString, kLogLines> shown;
    for (int i = 0; i < kLogLines; ++i) {
        shown[i] = LineText(texts[i]);
    }
    // The reply reaches the screen first; the line controls, the caption and the command line
    // follow.
    logView_->Show(shown);
    logView_->PaintNow();
    for (int i = 0; i < kLogLines; ++i) {
        logLines_[i]->setText(shown[i]);
    }
}

void CTerminalScreen::BlankLogLines() {
    for (QLabel* line : logLines_) {
        line->clear();
    }
    logView_->Show({});
}

void CTerminalScreen::SetDisplayText(const std::string& text, bool paintNow) {
    displayText_ = text;
    commandLine_->ShowText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                           paintNow);
}

void CTerminalScreen::ShowCommandLine(const std::string& text) {
    // Called from the transaction's wait: the event loop is not running, so paint at once.
    TransactionWaitFilter::Instance().Begin();
    SetDisplayText(text, true);
}

bool CTerminalScreen::EscapeHeld() {
    TransactionWaitFilter::Instance().Pump();
    return KeyStateTracker::Instance().TakeEscapePress();
}

void CTerminalScreen::ReportLogFull(std::string_view text) {
    TransactionWaitFilter::Instance().End();
    ShowTimedInfo(FromView(text));
    activateWindow();
    setFocus();
}

void CTerminalScreen::RefreshLogView() {
    // The transaction is over when the log is shown again.
    TransactionWaitFilter::Instance().End();
    ShowLogTexts();
    UpdateTerminalTitle();
    SetDisplayText(CommandLine, false);
}

void CTerminalScreen::ShowErrorBox(std::string_view line1, std::string_view line2,
                                   std::string_view line3) {
    TransactionWaitFilter::Instance().End();
    ::ShowErrorBox(QStringLiteral(": Error"), FromView(line1), FromView(line2), FromView(line3));
}
