/*
 * Edits the terminal's command line, turns keys into editing operations, sends the line and draws
 * its blinking cursor. HandleTerminalKey looks a key up in a table whose rows run the public
 * operations, so a key and a direct call share the same code. The operations work on the shared
 * CommandLine and CommandCursor, which other code can change too; those that edit at the cursor
 * therefore bring it back into range first. The drawing functions work on copies and leave the
 * line itself alone.
 */
#include "terminal/CommandLineEditor.h"

#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/ClipboardAccess.h"
#include "terminal/Framing.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/TransactionObserver.h"

#include <algorithm>
#include <array>

namespace {

// The cursor as an index that is safe to edit at: 0 to the length of CommandLine.
size_t Cursor() {
    // The clamped value is written back, so after this call CommandCursor itself is valid too:
    // with a line of 3 characters, a cursor of 7 becomes 3.
    CommandCursor = std::clamp(CommandCursor, 0, static_cast<int>(CommandLine.size()));
    return static_cast<size_t>(CommandCursor);
}

void CursorToEnd() {
    CommandCursor = static_cast<int>(CommandLine.size());
}

// What a key action may need, bundled so that all actions share one signature. It holds references
// and lives for a single HandleTerminalKey call.
struct KeyContext {
    bool ctrl;
    TransactionObserver& screen;
    ClipboardAccess& clipboard;
};

struct KeyRow {
    TerminalKey key;
    // True: the row matches while Ctrl is held. False: it matches with or without Ctrl.
    bool withCtrlOnly;
    KeyAction (*run)(KeyContext&);
};

// The index is a template argument because a table row stores a plain function pointer, which
// cannot carry data. Ctrl with the key appends instead of replacing.
template <int Index> KeyAction LoadFunctionKeyAction(KeyContext& context) {
    LoadFunctionKey(Index, context.ctrl);
    return KeyAction::FunctionKeyLoaded;
}

template <void (*Edit)()> KeyAction EditAction(KeyContext&) {
    Edit();
    return KeyAction::Consumed;
}

template <void (*Use)(ClipboardAccess&)> KeyAction ClipboardAction(KeyContext& context) {
    Use(context.clipboard);
    return KeyAction::Consumed;
}

template <void (*Scroll)(TransactionObserver&)> KeyAction ScrollAction(KeyContext& context) {
    Scroll(context.screen);
    return KeyAction::Consumed;
}

KeyAction SendAction(KeyContext& context) {
    SendCommandLine(context.screen);
    return KeyAction::Consumed;
}

// Reports the key as consumed without touching the line, so Escape does not go on to the
// platform's dialog processing.
KeyAction NothingAction(KeyContext&) {
    return KeyAction::Consumed;
}

// The insert or overwrite mode is not kept here: the window flips it and passes it to
// TypeCharacter.
KeyAction InsertAction(KeyContext&) {
    return KeyAction::RebuildCaption;
}

// Every key the terminal screen consumes. A key with Ctrl held that is not listed here is
// consumed without an action.
const std::array<KeyRow, 25> kKeyTable = {{
    {TerminalKey::Enter, false, SendAction},
    {TerminalKey::Down, false, ScrollAction<ScrollLogDown>},
    {TerminalKey::Up, false, ScrollAction<ScrollLogUp>},
    {TerminalKey::Left, false, EditAction<CursorLeft>},
    {TerminalKey::Right, false, EditAction<CursorRight>},
    {TerminalKey::Space, false, EditAction<AppendSpace>},
    {TerminalKey::Delete, false, EditAction<DeleteAtCursor>},
    {TerminalKey::Backspace, false, EditAction<BackspaceAtCursor>},
    {TerminalKey::Escape, false, NothingAction},
    {TerminalKey::F1, false, LoadFunctionKeyAction<0>},
    {TerminalKey::F2, false, LoadFunctionKeyAction<1>},
    {TerminalKey::F3, false, LoadFunctionKeyAction<2>},
    {TerminalKey::F4, false, LoadFunctionKeyAction<3>},
    {TerminalKey::F5, false, LoadFunctionKeyAction<4>},
    {TerminalKey::F6, false, LoadFunctionKeyAction<5>},
    {TerminalKey::F7, false, LoadFunctionKeyAction<6>},
    {TerminalKey::F8, false, LoadFunctionKeyAction<7>},
    {TerminalKey::F9, false, LoadFunctionKeyAction<8>},
    {TerminalKey::F10, false, LoadFunctionKeyAction<9>},
    {TerminalKey::F11, false, EditAction<RecallLastCommand>},
    {TerminalKey::Insert, false, InsertAction},
    {TerminalKey::Z, true, EditAction<ClearCommandLine>},
    {TerminalKey::C, true, ClipboardAction<CopyCommandLine>},
    {TerminalKey::X, true, ClipboardAction<CutCommandLine>},
    {TerminalKey::V, true, ClipboardAction<PasteCommandLine>},
}};

} // namespace

int CurrentMaxCommandLength() {
    return MaxCommandLength(CurrentSettings.INPUT_MAX);
}

bool TypeCharacter(unsigned code, bool overwrite) {
    const int m = CurrentMaxCommandLength();
    const size_t cursor = Cursor();
    // Holds for both modes: with M 48, a character still fits at cursor 47 and is refused at 48.
    // With M 0, nothing can be typed.
    if (CommandCursor + 1 > m) {
        return false;
    }
    // The command line is Latin-1: a character it cannot hold becomes "?", as in function keys.
    const char c = code <= 0xFFu ? static_cast<char>(code) : '?';
    if (overwrite) {
        if (cursor < CommandLine.size()) {
            CommandLine[cursor] = c;
        } else {
            CommandLine.push_back(c);
        }
    } else {
        // The cursor may stand inside a full line, so the length needs its own test; overwriting
        // inside the line does not lengthen it.
        if (static_cast<int>(CommandLine.size()) >= m) {
            return false;
        }
        CommandLine.insert(cursor, 1, c);
    }
    ++CommandCursor;
    return true;
}

void CursorLeft() {
    if (Cursor() > 0) {
        --CommandCursor;
    }
}

void CursorRight() {
    // Called for its clamping of CommandCursor; the result is not needed.
    Cursor();
    if (CommandCursor < CurrentMaxCommandLength() &&
        CommandCursor < static_cast<int>(CommandLine.size())) {
        ++CommandCursor;
    }
}

void AppendSpace() {
    // With the cursor clamped to the old length, the step below cannot pass the new one.
    Cursor();
    CommandLine.push_back(' ');
    ++CommandCursor;
}

void DeleteAtCursor() {
    const size_t cursor = Cursor();
    if (cursor < CommandLine.size()) {
        CommandLine.erase(cursor, 1);
    }
}

void BackspaceAtCursor() {
    const size_t cursor = Cursor();
    if (!CommandLine.empty() && cursor >= 1) {
        // The character before the cursor goes and the cursor follows it: "ABC" with cursor 2
        // becomes "AC" with cursor 1.
        CommandLine.erase(cursor - 1, 1);
        --CommandCursor;
    }
}

void RecallLastCommand() {
    CommandLine = LastSentCommand;
    CursorToEnd();
}

void ClearCommandLine() {
    CommandLine.clear();
    CommandCursor = 0;
}

void CopyCommandLine(ClipboardAccess& clipboard) {
    clipboard.SetText(Latin1ToUtf16(CommandLine));
}

void CutCommandLine(ClipboardAccess& clipboard) {
    // Cleared only once the text is safely on the clipboard.
    if (clipboard.SetText(Latin1ToUtf16(CommandLine))) {
        ClearCommandLine();
    }
}

void PasteCommandLine(ClipboardAccess& clipboard) {
    std::u16string text;
    // A clipboard without text counts as empty text, so the line ends up empty.
    if (!clipboard.GetText(text)) {
        text.clear();
    }
    const int m = CurrentMaxCommandLength();
    std::string taken;
    for (char16_t ch : text) {
        // The limit counts the characters kept, so control characters that are dropped take up no
        // room. M 0 means no limit here, whereas TypeCharacter then refuses input.
        if (m > 0 && static_cast<int>(taken.size()) >= m) {
            break;
        }
        if (ch >= 0x20 && ch <= 0x7E) {
            taken.push_back(static_cast<char>(ch));
        }
    }
    CommandLine = std::move(taken);
    CursorToEnd();
}

void LoadFunctionKey(int k, bool append) {
    if (k < 0 || k >= kFunctionKeyCount) {
        return;
    }
    std::string text = Utf8ToLatin1(CurrentSettings.MEM[static_cast<size_t>(k)]);
    if (append) {
        CommandLine += text;
    } else {
        CommandLine = std::move(text);
    }
    CursorToEnd();
}

// The checks run from the connection to the line itself, and each early return leaves CommandLine
// as it was, so the user can send it again.
SendLineResult SendCommandLine(TransactionObserver& screen) {
    if (!Session.connected) {
        screen.ShowErrorBox(kPortNotAvailableLine1, kPortNotAvailableLine2, kPortNotAvailableLine3);
        return SendLineResult::NotConnected;
    }
    if (TransactionBusy.load(std::memory_order_acquire)) {
        return SendLineResult::Busy;
    }
    if (CommandLine.empty() && CurrentSettings.ENBL_NULL != "ON") {
        return SendLineResult::EmptyCommand;
    }
    // The command goes out as a copy, so a change to CommandLine while SendCommand runs cannot
    // alter it.
    const std::string command = CommandLine;
    SendLineResult result = SendLineResult::Sent;
    if (SendCommand(screen, command) == StatusLogFull) {
        ReportLogFull(screen);
        result = SendLineResult::SentLogFull;
    }
    // Clearing does not depend on how the exchange ended: after a time-out the line is emptied as
    // well.
    if (CurrentSettings.AUTO_CLR == "ON") {
        ClearCommandLine();
    }
    return result;
}

KeyAction HandleTerminalKey(TerminalKey key, bool ctrl, TransactionObserver& screen,
                            ClipboardAccess& clipboard) {
    for (const KeyRow& row : kKeyTable) {
        // The first matching row wins. Z without Ctrl matches no row and is passed on, to arrive
        // as a typed character.
        if (row.key == key && (!row.withCtrlOnly || ctrl)) {
            KeyContext context{ctrl, screen, clipboard};
            return row.run(context);
        }
    }
    return ctrl ? KeyAction::Consumed : KeyAction::PassOn;
}

std::string CommandLineWithMark(std::string_view line, int cursor, char mark) {
    std::string text(line);
    if (cursor < 0) {
        cursor = 0;
    }
    // "ABC" with cursor 1 shows as "A|C", with cursor 3 as "ABC|". A cursor past the end also
    // appends the mark.
    if (static_cast<size_t>(cursor) < text.size()) {
        text[static_cast<size_t>(cursor)] = mark;
    } else {
        text.push_back(mark);
    }
    return text;
}

// Two decrements per tick, with the zero test between them: 5 goes to 3, 3 to 1, and 1 reaches 0
// at the first decrement, which flips the phase. On the other ticks displayText is left untouched.
bool CursorBlinkTick(CursorBlinkState& blink, std::string& displayText) {
    --blink.countdown;
    if (blink.countdown != 0) {
        --blink.countdown;
        // A countdown that was never valid restarts the cycle rather than running away.
        if (blink.countdown < 0) {
            blink.countdown = 5;
        }
        return false;
    }
    blink.countdown = 5;
    // phaseOn true stands for the plain line, so the first flip from the initial state shows the
    // mark.
    if (blink.phaseOn) {
        blink.phaseOn = false;
        displayText = CommandLineWithMark(CommandLine, CommandCursor, kCursorMark);
    } else {
        blink.phaseOn = true;
        displayText = CommandLine;
    }
    return true;
}
