// The command line of the terminal screen as an editing model: every key of the terminal screen
// is one operation on CommandLine / CommandCursor (TerminalGlobals.h). The window's key filter
// maps its key events to these calls; the maximum length M comes from CurrentSettings.INPUT_MAX.
#pragma once

#include <string>
#include <string_view>

class ClipboardAccess;
class TransactionObserver;

// UTF-8 to Latin-1: a character above U+00FF, and a byte that is not valid UTF-8, becomes "?".
std::string Utf8ToLatin1(std::string_view text);

// M of CurrentSettings (48, 56, 64; 0 for an unknown INPUT_MAX).
int CurrentMaxCommandLength();

// A typed character: `code` (a Unicode code point; "?" for one above U+00FF, which Latin-1
// cannot hold), inserted at the cursor or, with `overwrite`,
// replacing the character under it. Ignored when the cursor + 1 exceeds M (and, inserting,
// when the line is already M long). True when the command line changed.
bool TypeCharacter(unsigned code, bool overwrite);

void CursorLeft();
void CursorRight(); // while below both M and the length of CommandLine
void AppendSpace(); // at the end, whatever the cursor, without the length check; cursor + 1
void DeleteAtCursor();
void BackspaceAtCursor();
// F11: CommandLine becomes LastSentCommand; the cursor goes to its end.
void RecallLastCommand();
// Ctrl+Z and the CLEAR button: empty CommandLine, cursor 0.
void ClearCommandLine();
// Ctrl+C, Ctrl+X (copy, then clear) and Ctrl+V (printable ASCII of the clipboard text, at most
// M characters when M > 0, replaces CommandLine; cursor at the end).
void CopyCommandLine(ClipboardAccess& clipboard);
void CutCommandLine(ClipboardAccess& clipboard);
void PasteCommandLine(ClipboardAccess& clipboard);

// F1..F10 (k = 0..9): MEMk of CurrentSettings in Latin-1 replaces CommandLine, or is appended
// with `append`; the cursor goes to the end; M does not limit the result. The caller raises
// TerminalRefreshRequest afterwards. Ignored for k outside 0..9.
void LoadFunctionKey(int k, bool append);

enum class SendLineResult {
    NotConnected, // the error box was shown through the screen; nothing sent
    Busy,         // a transaction is running; nothing happens
    EmptyCommand, // empty CommandLine and ENBL_NULL not "ON"; nothing happens
    Sent,         // SendCommand ran (and AUTO_CLR applied)
    SentLogFull,  // SendCommand ran, returned StatusLogFull, ReportLogFull was called
};
inline constexpr std::string_view kPortNotAvailableLine1 = "";
inline constexpr std::string_view kPortNotAvailableLine2 = "COM port is not available.";
inline constexpr std::string_view kPortNotAvailableLine3 = "Check \"Detailed COM Port List\".";

// Enter, the SEND button and TerminalSendRequest.
SendLineResult SendCommandLine(TransactionObserver& screen);

// The keys of the terminal screen. Letters stand for themselves with Ctrl held (Ctrl+Z ...);
// Other is any key not in this list.
enum class TerminalKey {
    Enter,
    Down,
    Up,
    Left,
    Right,
    Space,
    Delete,
    Backspace,
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    Insert,
    Z,
    C,
    X,
    V,
    Other,
};

enum class KeyAction {
    PassOn,         // not ours: the platform's dialog processing goes on (typed characters)
    Consumed,       // done; nothing more to do
    RebuildCaption, // consumed: Insert; the window flips its Insert toggle and rebuilds the caption
    FunctionKeyLoaded // consumed: a function key was loaded; raise TerminalRefreshRequest
};

// One key-down (also with Alt), with or without Ctrl. A consumed key produces no typed
// character; for PassOn the window goes on, and a character it carries goes to TypeCharacter.
KeyAction HandleTerminalKey(TerminalKey key, bool ctrl, TransactionObserver& screen,
                            ClipboardAccess& clipboard);

// The command line with the character at `cursor` replaced by `mark` (appended when the cursor
// stands at the end): the blinking "|" cursor and the busy "*" marker.
std::string CommandLineWithMark(std::string_view line, int cursor, char mark);

inline constexpr char kCursorMark = '|';
inline constexpr char kBusyMark = '*';

// Phase initially on, countdown 5; the countdown falls by two per tick (5, 3, 1).
struct CursorBlinkState {
    bool phaseOn = true;
    int countdown = 5;
};

// One 100 ms tick of the terminal screen while it is the foreground window. True, with the
// new display text, on every third tick (the phase flipped); false otherwise.
bool CursorBlinkTick(CursorBlinkState& blink, std::string& displayText);
