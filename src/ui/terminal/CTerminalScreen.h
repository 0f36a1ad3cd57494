// The terminal screen: the modeless window in which the user types commands and reads the
// operation log. It shows a prompt, the command line with its blinking cursor mark, 32 log lines
// and, with FUNC_KEY "ON", the buttons F1 to F10, SEND and CLEAR. Keys edit the command line of
// the terminal layer; the window's 100 ms tick serves the requests the other windows raise, in
// the order of its table of steps.
// While a command transaction runs the window is the transaction's observer: it shows the busy
// marker in the command line display and reports whether Esc is held.
#pragma once

#include "terminal/TransactionObserver.h"
#include "ui/framework/CModelessWindow.h"
#include "ui/terminal/QtClipboardAccess.h"

#include <QFont>

#include <array>
#include <string>

struct SettingsRecord;
struct PortSession;
class CommandLineDisplay;
class LogLinesView;
class QContextMenuEvent;
class QMenu;
class QPaintEvent;
class QShowEvent;
class QWheelEvent;

class CTerminalScreen : public CModelessWindow, public TransactionObserver {
    Q_OBJECT

public:
    static constexpr int kLogLines = 32;
    static constexpr int kButtons = 12;

    // The opener hands over the settings in force and the port session; both outlive the window.
    CTerminalScreen(SettingsRecord& settings, PortSession& session, QWidget* owner = nullptr);
    ~CTerminalScreen() override;

    // The caption: "Vexal - Terminal Screeen (" + port + ")  " + length letter + "- " + mode,
    // and the shown line range while the log has lines.
    void UpdateTerminalTitle();

    // The buttons, also for the tick's requests.
    void SendCommandLineNow();
    void LoadFunctionKeyNow(int k, bool append);
    void ClearCommandLineNow();

    // The context menu's entries.
    void CopyLogPageNow();
    void CopyLogAllNow();
    void ClearAllLogEntries();
    void RequestFunctionKeyTable();
    void RequestOption();

    // The menu the right mouse button opens (built anew each time; the caller owns it).
    QMenu* BuildContextMenu();

    // TransactionObserver.
    void ShowCommandLine(const std::string& text) override;
    bool EscapeHeld() override;
    void ReportLogFull(std::string_view text) override;
    void RefreshLogView() override;
    void ShowErrorBox(std::string_view line1, std::string_view line2,
                      std::string_view line3) override;

    // What the command line display shows now (Latin-1), and whether the dark colours are in force.
    const std::string& DisplayText() const { return displayText_; }
    bool DarkBackground() const { return dark_; }

protected:
    void OnInitDialog() override;
    void OnTimer(int id) override;
    int TicksUntilDue(int id) const override;
    void TicksSkipped(int id, int count) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseBox() override;
    void CloseWindow() override;

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void RenewTooltips();
    void ApplyColours();
    void LayOutControls();
    void FitPromptArea();
    void ApplyWindowSize();
    QSize WantedClientSize() const;
    bool WindowSizeApplied() const;
    void ShowLogTexts();
    void BlankLogLines();
    void SetDisplayText(const std::string& text, bool paintNow);
    // The tick's steps that are more than a call.
    void ResetScreen();
    void RefreshScreen();
    void BlinkCursor();
    // Stores the rectangle, raises the refresh and ends the window (which lowers its open flag).
    void CloseScreen();
    void FollowKeyState(QKeyEvent* event);

    SettingsRecord& settings_;
    PortSession& session_;
    QtClipboardAccess clipboard_;
    QFont terminalFont_;
    QLabel* prompt_ = nullptr;
    CommandLineDisplay* commandLine_ = nullptr;
    std::array<QLabel*, kLogLines> logLines_{};
    LogLinesView* logView_ = nullptr;
    // F1 to F5, SEND, F6 to F10, CLEAR: row by row, column by column.
    std::array<QPushButton*, kButtons> buttons_{};
    std::string displayText_;
    QColor background_;
    QColor textColour_;
    bool dark_ = true;
    bool foreground_ = false;
    bool closing_ = false;
    bool shownOnce_ = false;
};
