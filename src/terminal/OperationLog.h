// The operation log: what was sent and received, 4000 lines of 8-bit (Latin-1) text, shown 32
// at a time; the rendering of reply bytes, the cutting of long reply lines, the view texts,
// scrolling, clearing and the clipboard texts.
#pragma once

#include "settings/SettingsRecord.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class ClipboardAccess;
class TransactionObserver;

inline constexpr int kLogCapacity = 4000;
inline constexpr int kLogViewLines = 32;

// The type of the one process-wide OperationLog (TerminalGlobals.h).
struct OperationLogData {
    // kLogCapacity slots; a line normally ends with its CR; an empty line is a lone CR.
    std::vector<std::string> lines = std::vector<std::string>(kLogCapacity);
    int LogLineCount = 0; // lines in use: the first LogLineCount slots
    int LogTopLine = 0;   // index of the first line shown
    bool LogHasLines = false;
};

// Names shown for the bytes 0 to 31 ("<NULL>", "<SOH>", ...).
extern const std::array<std::string_view, 32> ControlNameTable;

inline constexpr std::string_view kLogFullText = "Error: No remaining memory for log buffer";

// Control bytes by name, 0x7F as "<DEL>", 0x80-0xFF as "<0xhh>"; CR and printable ASCII kept.
std::string RenderControlChars(std::string_view reply);

// The lines of a text, each up to and including its CR; a rest after the last CR is a line of
// its own only when the text holds no CR at all. Texts of any length are split.
std::vector<std::string> SplitAtCr(std::string_view text);

// Cuts lines longer than `width` (counted with their CR) into pieces of `width`; when any line
// was cut, the empty lines of the text are left out. A last line without CR counts as a line.
std::string WrapReplyLines(std::string_view text, int width);

// Appends one line when there is room; sets LogHasLines. False when the log is full.
bool AppendLogLine(OperationLogData& log, std::string line);

// The reply as the log shows it: the second delimiter stage, control bytes named, lines longer
// than the INPUT_MAX width cut, and exactly one CR at the end.
std::string PrepareReplyText(std::string replyText, const SettingsRecord& settings);

// Logs one finished transaction of `command` with its `status` (RunTransaction's result) and the
// session's replyText and receivedLength: the echo line, the reply lines or one status line, an
// empty line, lines past the 4000th dropped; keeps the last 32 lines in view and marks an
// overflow with "..." and the overflow line. Returns SendCommand's result.
int LogTransaction(OperationLogData& log, std::string_view command, int status,
                   const std::string& replyText, int receivedLength,
                   const SettingsRecord& settings);

// Runs one transaction for `command` and logs it. Returns StatusLogFull when the log was
// already full, StatusOverflow after an overflow, 0 otherwise. Calls screen.RefreshLogView().
int SendCommand(TransactionObserver& screen, const std::string& command);

// Shows kLogFullText through the screen (timed notice, focus back).
void ReportLogFull(TransactionObserver& screen);

// What line control i (0..31) shows: empty past the lines in use; with LINE_NUM other than
// "OFF" the number k + 1 right-aligned in four columns, "|  ", then line k (its CR included).
std::string LogViewLine(const OperationLogData& log, int k, std::string_view lineNum);
std::array<std::string, kLogViewLines> LogViewTexts(const OperationLogData& log,
                                                    std::string_view lineNum);

// The terminal screen's caption: "Vexal - Terminal Screeen (" + COM_PORT (with "-NC" while a
// configured port is not connected) + ")  " + the length letter of INPUT_MAX (N, M, W; none for
// another value) + "- " + "OVR" or "INS", then "  [ top-last  ]" once the log has had lines.
std::string TerminalTitleText(const SettingsRecord& settings, bool connected, bool overwrite,
                              const OperationLogData& log);

// One line further down / back up; false when the view did not move. The caller refreshes the
// view (ScrollLogDown/ScrollLogUp of the terminal screen do both).
bool ScrollLogDownOne(OperationLogData& log);
bool ScrollLogUpOne(OperationLogData& log);
// On the OperationLog, then screen.RefreshLogView() (also when the view did not move).
void ScrollLogDown(TransactionObserver& screen);
void ScrollLogUp(TransactionObserver& screen);

// Clear All Log Entries after the user confirmed (the window asks kClearLogQuestion with
// AskOkCancel only when LogLineCount > 0): all lines empty, counts 0, LogHasLines cleared. The
// window then blanks the 32 controls and the command line display and rebuilds the caption.
inline constexpr std::string_view kClearLogQuestion = "Is it OK to to clear all operation log ?";
void ClearLogEntries(OperationLogData& log);

// The reset request: the log as ClearLogEntries, and CommandLine emptied, CommandCursor 0.
void ResetTerminalLog();

// The texts CopyLogPage (32 lines from LogTopLine) and CopyLogAll (all lines) put on the
// clipboard: the lines as stored (each with its CR), with the view's number column.
std::string CopyLogPageText(const OperationLogData& log, std::string_view lineNum);
std::string CopyLogAllText(const OperationLogData& log, std::string_view lineNum);
// The same on the OperationLog with CurrentSettings, put on the clipboard as Unicode text.
// Nothing happens when the clipboard is not available.
void CopyLogPage(ClipboardAccess& clipboard);
void CopyLogAll(ClipboardAccess& clipboard);
