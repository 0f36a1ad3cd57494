/*
 * Checks the command line editor by setting the global line, cursor and settings, sending
 * characters or keys, and comparing the globals afterwards. Tables cover typing and editing keys;
 * separate tests cover the log, function keys, clipboard, sending and cursor blinking. A recording
 * screen and a fake clipboard stand in for the window, so refreshes, error boxes and copied text
 * can be checked too.
 */
#include "terminal/CommandLineEditor.h"

#include "TerminalTestHelpers.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/TerminalGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The editor works on process-wide globals, so they are reset before each test; the screen and
// clipboard are new for each test as fixture members.
class CommandLineEditorTest : public ::testing::Test {
protected:
    void SetUp() override { ResetTerminalGlobals(); }

    // The cursor is stored unchecked, which lets a case start from a position past the end, such
    // as 9 in "AB".
    void SetLine(std::string line, int cursor) {
        CommandLine = std::move(line);
        CommandCursor = cursor;
    }

    KeyAction Key(TerminalKey key, bool ctrl = false) {
        return HandleTerminalKey(key, ctrl, screen, clipboard);
    }

    RecordingObserver screen;
    FakeClipboard clipboard;
};

// One typed character: the state before it, the character code, and the line and cursor expected
// after it. The lines hold one Latin-1 byte per character.
struct TypingCase {
    const char* name;
    std::string line;
    int cursor;
    bool overwrite;
    std::string inputMax;
    unsigned code;
    std::string lineAfter;
    int cursorAfter;
};

// INPUT_MAX sets the limit: "N" stops at 48 characters, "W" at 64, and an unknown value such as
// "Q" gives 0, so nothing can be typed. With "ABCD" and cursor 2, X gives "ABXCD" when inserting
// and "ABXD" when overwriting, cursor 3 in both. Codes above 0xFF become "?", while 0xE9 stays a
// single byte.
TEST_F(CommandLineEditorTest, TypedCharactersFollowModeAndMaximum) {
    const std::string full48(48, 'a');
    const std::string almost(47, 'a');
    const std::vector<TypingCase> cases = {
        {"insert_in_the_middle", "ABCD", 2, false, "N", 'X', "ABXCD", 3},
        {"overwrite_in_the_middle", "ABCD", 2, true, "N", 'X', "ABXD", 3},
        {"insert_at_end", "AB", 2, false, "N", 'C', "ABC", 3},
        {"overwrite_at_end_appends", "AB", 2, true, "N", 'C', "ABC", 3},
        {"insert_48th", almost, 47, false, "N", 'b', almost + "b", 48},
        {"insert_49th_ignored", full48, 48, false, "N", 'b', full48, 48},
        {"insert_into_full_line_ignored", full48, 3, false, "N", 'b', full48, 3},
        {"overwrite_in_full_line", full48, 47, true, "N", 'b', almost + "b", 48},
        {"overwrite_stops_at_48", full48, 48, true, "N", 'b', full48, 48},
        {"wide_allows_64", std::string(63, 'w'), 63, false, "W", 'x', std::string(63, 'w') + "x",
         64},
        {"unknown_maximum_types_nothing", "", 0, false, "Q", 'x', "", 0},
        {"above_latin1_becomes_question_mark", "", 0, false, "N", 0x20AC, "?", 1},
        {"beyond_the_basic_plane_too", "", 0, false, "N", 0x1F600, "?", 1},
        {"latin1_character", "", 0, false, "N", 0xE9, "\xE9", 1},
    };
    for (const TypingCase& c : cases) {
        CurrentSettings.INPUT_MAX = c.inputMax;
        SetLine(c.line, c.cursor);
        TypeCharacter(c.code, c.overwrite);
        EXPECT_EQ(CommandLine, c.lineAfter) << c.name;
        EXPECT_EQ(CommandCursor, c.cursorAfter) << c.name;
    }
}

// One key press, with the returned action checked as well, since it tells the caller whether the
// key was used up.
struct KeyCase {
    const char* name;
    std::string line;
    int cursor;
    TerminalKey key;
    bool ctrl;
    std::string lineAfter;
    int cursorAfter;
    KeyAction action;
};

// Space differs from typed characters: it appends at the end wherever the cursor is and ignores
// the maximum, so "AB" with cursor 0 becomes "AB " with cursor 1. Ctrl turns an otherwise
// unhandled key from PassOn into Consumed. A cursor past the end is pulled back before the key
// acts: 9 in "AB" becomes 2, and Backspace then leaves "A" with cursor 1.
TEST_F(CommandLineEditorTest, EditingKeys) {
    const std::string full48(48, 'a');
    const std::vector<KeyCase> cases = {
        {"left", "AB", 2, TerminalKey::Left, false, "AB", 1, KeyAction::Consumed},
        {"left_at_zero", "AB", 0, TerminalKey::Left, false, "AB", 0, KeyAction::Consumed},
        {"right", "AB", 1, TerminalKey::Right, false, "AB", 2, KeyAction::Consumed},
        {"right_at_end", "AB", 2, TerminalKey::Right, false, "AB", 2, KeyAction::Consumed},
        {"right_stops_at_maximum", full48 + "bb", 48, TerminalKey::Right, false, full48 + "bb", 48,
         KeyAction::Consumed},
        {"space_appends_at_end", "AB", 0, TerminalKey::Space, false, "AB ", 1, KeyAction::Consumed},
        {"space_ignores_maximum", full48, 48, TerminalKey::Space, false, full48 + " ", 49,
         KeyAction::Consumed},
        {"delete_under_cursor", "ABC", 1, TerminalKey::Delete, false, "AC", 1, KeyAction::Consumed},
        {"delete_at_end", "ABC", 3, TerminalKey::Delete, false, "ABC", 3, KeyAction::Consumed},
        {"backspace", "ABC", 2, TerminalKey::Backspace, false, "AC", 1, KeyAction::Consumed},
        {"backspace_at_zero", "ABC", 0, TerminalKey::Backspace, false, "ABC", 0,
         KeyAction::Consumed},
        {"escape_does_nothing", "ABC", 1, TerminalKey::Escape, false, "ABC", 1,
         KeyAction::Consumed},
        {"ctrl_z_clears", "ABC", 1, TerminalKey::Z, true, "", 0, KeyAction::Consumed},
        {"z_without_ctrl_passes_on", "ABC", 1, TerminalKey::Z, false, "ABC", 1, KeyAction::PassOn},
        {"other_key_passes_on", "ABC", 1, TerminalKey::Other, false, "ABC", 1, KeyAction::PassOn},
        {"other_key_with_ctrl_is_swallowed", "ABC", 1, TerminalKey::Other, true, "ABC", 1,
         KeyAction::Consumed},
        {"insert_rebuilds_caption", "ABC", 1, TerminalKey::Insert, false, "ABC", 1,
         KeyAction::RebuildCaption},
        {"ctrl_left_still_moves", "ABC", 1, TerminalKey::Left, true, "ABC", 0, KeyAction::Consumed},
        {"cursor_past_end_is_pulled_back", "AB", 9, TerminalKey::Backspace, false, "A", 1,
         KeyAction::Consumed},
    };
    for (const KeyCase& c : cases) {
        SetLine(c.line, c.cursor);
        EXPECT_EQ(Key(c.key, c.ctrl), c.action) << c.name;
        EXPECT_EQ(CommandLine, c.lineAfter) << c.name;
        EXPECT_EQ(CommandCursor, c.cursorAfter) << c.name;
    }
}

// Two steps down and one up leave the top line at 1, and each of the three keys causes one
// refresh.
TEST_F(CommandLineEditorTest, UpAndDownScrollTheLog) {
    for (int i = 0; i < 5; ++i) {
        AppendLogLine(OperationLog, "x\r");
    }
    EXPECT_EQ(Key(TerminalKey::Down), KeyAction::Consumed);
    EXPECT_EQ(Key(TerminalKey::Down), KeyAction::Consumed);
    EXPECT_EQ(Key(TerminalKey::Up), KeyAction::Consumed);
    EXPECT_EQ(OperationLog.LogTopLine, 1);
    EXPECT_EQ(screen.refreshes, 3);
}

TEST_F(CommandLineEditorTest, FunctionKeysLoadOrAppendInLatin1) {
    CurrentSettings.MEM[0] = std::string(48, 'f');
    // The literal is split before "e" because a hex escape would take that letter as another
    // digit.
    CurrentSettings.MEM[3] = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC"; // "Grüße €" in UTF-8
    CurrentSettings.MEM[9] = "";
    SetLine("OLD", 1);

    // F4 reads MEM[3], as the slots count from 0. The UTF-8 text becomes 7 Latin-1 characters,
    // with the euro sign turned into "?", and the cursor goes to the end.
    EXPECT_EQ(Key(TerminalKey::F4), KeyAction::FunctionKeyLoaded);
    EXPECT_EQ(CommandLine, "Gr\xFC\xDF"
                           "e ?");
    EXPECT_EQ(CommandCursor, 7);

    SetLine("", 0);
    // With Ctrl the text is appended instead of replacing the line, and the typing maximum does
    // not apply: 3 x 48 = 144 characters.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Key(TerminalKey::F1, true), KeyAction::FunctionKeyLoaded);
    }
    EXPECT_EQ(CommandLine, std::string(144, 'f'));
    EXPECT_EQ(CommandCursor, 144);

    // An empty slot still counts as loaded and so clears the line.
    EXPECT_EQ(Key(TerminalKey::F10), KeyAction::FunctionKeyLoaded);
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);

    LoadFunctionKey(1, false);
    EXPECT_EQ(CommandLine, "function-2");
    LoadFunctionKey(10, false); // no such key
    EXPECT_EQ(CommandLine, "function-2");
}

// F11 replaces whatever was typed, even with nothing when no command has been sent yet, and puts
// the cursor at the end.
TEST_F(CommandLineEditorTest, F11RecallsTheLastSentCommand) {
    SetLine("typed", 5);
    EXPECT_EQ(Key(TerminalKey::F11), KeyAction::Consumed);
    EXPECT_EQ(CommandLine, ""); // right after the window opened
    LastSentCommand = "ID?";
    EXPECT_EQ(Key(TerminalKey::F11), KeyAction::Consumed);
    EXPECT_EQ(CommandLine, "ID?");
    EXPECT_EQ(CommandCursor, 3);
}

// Copy and cut take the whole line whatever the cursor position, converting Latin-1 to UTF-16;
// only cut empties it.
TEST_F(CommandLineEditorTest, ClipboardKeys) {
    SetLine("A\xE9"
            "B",
            1);
    EXPECT_EQ(Key(TerminalKey::C, true), KeyAction::Consumed);
    EXPECT_EQ(clipboard.text, u"A\u00e9B");
    EXPECT_EQ(CommandLine, "A\xE9"
                           "B");

    EXPECT_EQ(Key(TerminalKey::X, true), KeyAction::Consumed);
    EXPECT_EQ(clipboard.text, u"A\u00e9B");
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);

    // Paste keeps the printable ASCII characters here and drops the tab, the line break and both
    // non-ASCII characters, which leaves "abcd~".
    clipboard.text = u"ab\tc\r\nd\u00e9\u20ac~";
    EXPECT_EQ(Key(TerminalKey::V, true), KeyAction::Consumed);
    EXPECT_EQ(CommandLine, "abcd~");
    EXPECT_EQ(CommandCursor, 5);

    // The paste replaces the line rather than adding to it, and stops at the maximum of 48.
    clipboard.text = std::u16string(100, u'p');
    Key(TerminalKey::V, true);
    EXPECT_EQ(CommandLine, std::string(48, 'p'));

    // A maximum of 0 works the other way round here than in typing: all 100 characters are pasted,
    // where TypeCharacter would accept none.
    CurrentSettings.INPUT_MAX = "Q"; // M = 0: no stop
    Key(TerminalKey::V, true);
    EXPECT_EQ(CommandLine, std::string(100, 'p'));
}

// A failed copy must not cost the user the text, so cut leaves the line as it is. A failed paste
// still clears it.
TEST_F(CommandLineEditorTest, ClipboardNotAvailable) {
    clipboard.available = false;
    SetLine("KEEP", 2);
    Key(TerminalKey::C, true);
    Key(TerminalKey::X, true); // the text is not lost when it could not be copied
    EXPECT_EQ(CommandLine, "KEEP");
    Key(TerminalKey::V, true); // as with an empty clipboard
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);
}

// The checks run in a fixed order: connection first, then a running transaction, then an empty
// line. Only the first raises an error box, so the count stays at 2, one from the direct call and
// one from Enter.
TEST_F(CommandLineEditorTest, SendCommandLineRulesBeforeAnythingIsSent) {
    // Not connected: the error box, even with an empty command line; the line stays.
    SetLine("", 0);
    EXPECT_EQ(SendCommandLine(screen), SendLineResult::NotConnected);
    ASSERT_EQ(screen.errorBoxes.size(), 1u);
    EXPECT_EQ(screen.errorBoxes[0],
              (std::vector<std::string>{"", "COM port is not available.",
                                        "Check \"Detailed COM Port List\"."}));
    SetLine("ID?", 3);
    EXPECT_EQ(Key(TerminalKey::Enter), KeyAction::Consumed);
    EXPECT_EQ(screen.errorBoxes.size(), 2u);
    EXPECT_EQ(CommandLine, "ID?");

    Session.connected = true;
    TransactionBusy = true;
    EXPECT_EQ(SendCommandLine(screen), SendLineResult::Busy);
    TransactionBusy = false;

    SetLine("", 0);
    // AUTO_CLR is on to show that an empty command ends before anything reaches the log.
    CurrentSettings.AUTO_CLR = "ON";
    EXPECT_EQ(SendCommandLine(screen), SendLineResult::EmptyCommand);
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    EXPECT_EQ(screen.errorBoxes.size(), 2u);
    Session.connected = false;
}

// The mark covers the character at the cursor. At or past the end it is appended without padding,
// so position 7 in "ABC" gives "ABC|".
TEST(CommandLineWithMark, ReplacesOrAppends) {
    EXPECT_EQ(CommandLineWithMark("ABC", 1, '|'), "A|C");
    EXPECT_EQ(CommandLineWithMark("ABC", 3, '*'), "ABC*");
    EXPECT_EQ(CommandLineWithMark("", 0, '|'), "|");
    EXPECT_EQ(CommandLineWithMark("ABC", 7, '|'), "ABC|");
}

// The text changes only on ticks 3, 6 and 9, alternating between the line with the mark and the
// plain line. This test has no fixture, so it sets the globals it needs itself.
TEST(CursorBlink, ChangesEveryThirdTick) {
    CommandLine = "AB";
    CommandCursor = 2;
    CursorBlinkState blink;
    std::vector<std::string> changes;
    std::vector<int> changedAt;
    for (int tick = 1; tick <= 9; ++tick) {
        std::string text;
        if (CursorBlinkTick(blink, text)) {
            changes.push_back(text);
            changedAt.push_back(tick);
        }
    }
    EXPECT_EQ(changedAt, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(changes, (std::vector<std::string>{"AB|", "AB", "AB|"}));

    // At cursor 0 the mark hides the "A". A new state restarts the count, so two ticks pass before
    // the third reports a change.
    CommandCursor = 0;
    CursorBlinkState fresh;
    std::string text;
    CursorBlinkTick(fresh, text);
    CursorBlinkTick(fresh, text);
    ASSERT_TRUE(CursorBlinkTick(fresh, text));
    EXPECT_EQ(text, "|B");
}

} // namespace
