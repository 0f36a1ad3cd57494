/*
 * Checks the main menu in two ways: its fixed text and the rule that greys its items. The first
 * test walks the whole layout from MainMenuLayout in order and compares every title and label at
 * once. The second runs a table of window states through IsMenuItemEnabled, one parameterised test
 * for each row. Nothing here needs a window or a QApplication, since both functions are called
 * with plain values.
 */
#include "app/MainMenu.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

// The comparison is exact, so the double spaces in "Port  (&P)" and the trailing space in "Save
// (&S) " are part of the expected text. A change of order, a missing item or a trimmed blank fails
// the test.
TEST(MainMenuTest, BarHoldsTheFiveMenusWithExactLabels) {
    std::vector<std::string> titles;
    std::vector<std::string> labels;
    // Items of all menus go into one flat list, so the expected labels run on from one menu to the
    // next without a mark between them.
    for (const MenuEntry& menu : MainMenuLayout()) {
        titles.emplace_back(menu.title);
        for (const MenuItemEntry& item : menu.items) {
            // A separator is written as "-" whatever its label holds, which lets its position be
            // checked along with the real items.
            labels.emplace_back(item.command == MenuCommand::Separator ? "-" : item.label);
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"File (&F)", "Port  (&P)", "Tools (&T)",
                                                "Option (&O)", "Help (&H)"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Open  (&O)",
                                                "Save  (&S) ",
                                                "Save As  (&A)",
                                                "Close File  (&C)",
                                                "-",
                                                "Restore Defaults  (&R)",
                                                "-",
                                                "Exit (&X)",
                                                "COM Port Number (&N)",
                                                "Detailed COM Port List (&P)",
                                                "-",
                                                "Connect COM Port  (&C)",
                                                "Disconnect COM Port  (&D)",
                                                "-",
                                                "COM Port Settings  (&S)",
                                                "Reset Current COM Port (&R)",
                                                "Terminal Screen (&T)",
                                                "Function Key Table  (&K)",
                                                "Command Format  (&F)",
                                                "Terminal Screen Option  (&T)",
                                                "Main Dialog Option (&M)",
                                                "About Vexal (&A)"}));
}

// One row of the greying table: the state given, the item asked about and the answer expected.
struct EnableCase {
    const char* name;
    MenuStateInputs state;
    MenuCommand command;
    bool enabled;
};

// Test logs name the case, not its bytes.
void PrintTo(const EnableCase& c, std::ostream* os) {
    *os << c.name;
}

// Lets a table row give the whole state on one line. The five flags are all bool, so the compiler
// can't catch two that are swapped: keep the order file, connected, configured, screen, keys.
MenuStateInputs State(bool file, bool connected, bool configured, bool screen, bool keys) {
    MenuStateInputs s;
    s.configFileInUse = file;
    s.portConnected = connected;
    s.portConfigured = configured;
    s.terminalScreenOpen = screen;
    s.functionKeyTableOpen = keys;
    return s;
}

// Most items appear in a pair of rows, one greyed and one enabled. Connect has three, because it
// needs a configured port and no connection: State(false, false, true, ...) enables it, while
// connected or unconfigured greys it. Open and PortDetails are asked with no file and no port
// while both windows are open.
const EnableCase kEnableCases[] = {
    {"SaveGreyedInInternalState", State(false, false, true, false, false), MenuCommand::Save,
     false},
    {"SaveWithFile", State(true, false, true, false, false), MenuCommand::Save, true},
    {"CloseFileGreyedInInternalState", State(false, true, true, false, false),
     MenuCommand::CloseFile, false},
    {"CloseFileWithFile", State(true, false, false, false, false), MenuCommand::CloseFile, true},
    {"ResetOnlyConnected", State(false, false, true, false, false), MenuCommand::ResetPort, false},
    {"ResetConnected", State(false, true, true, false, false), MenuCommand::ResetPort, true},
    {"ConnectWhenConfiguredAndNotConnected", State(false, false, true, false, false),
     MenuCommand::Connect, true},
    {"ConnectGreyedWhenConnected", State(false, true, true, false, false), MenuCommand::Connect,
     false},
    {"ConnectGreyedWithoutPort", State(false, false, false, false, false), MenuCommand::Connect,
     false},
    {"DisconnectOnlyConnected", State(false, false, true, false, false), MenuCommand::Disconnect,
     false},
    {"DisconnectConnected", State(false, true, true, false, false), MenuCommand::Disconnect, true},
    {"TerminalScreenGreyedWhileOpen", State(false, false, true, true, false),
     MenuCommand::TerminalScreen, false},
    {"TerminalScreenWhileClosed", State(false, false, true, false, true),
     MenuCommand::TerminalScreen, true},
    {"FunctionKeysGreyedWhileOpen", State(false, false, true, false, true),
     MenuCommand::FunctionKeyTable, false},
    {"FunctionKeysWhileClosed", State(false, false, true, true, false),
     MenuCommand::FunctionKeyTable, true},
    {"OpenAlwaysEnabled", State(false, false, false, true, true), MenuCommand::Open, true},
    {"PortDetailsAlwaysEnabled", State(false, false, false, true, true), MenuCommand::PortDetails,
     true},
};

class MenuEnableTest : public testing::TestWithParam<EnableCase> {};

TEST_P(MenuEnableTest, FollowsTheRule) {
    const EnableCase& c = GetParam();
    EXPECT_EQ(IsMenuItemEnabled(c.command, c.state), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Rules, MenuEnableTest, testing::ValuesIn(kEnableCases),
                         [](const testing::TestParamInfo<EnableCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
