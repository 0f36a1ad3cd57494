/*
 * Holds the menu bar as constant tables and answers two questions about it: how it is laid out,
 * and whether a command is enabled. MainMenuLayout hands out a view of kMenus, whose entries are
 * themselves views of the item arrays, so nothing is built at run time. IsMenuItemEnabled looks
 * the command up in kEnableRules and applies the rule it finds to the state the caller passes in.
 * No global state is read here, so the caller must supply fresh inputs each time.
 */
#include "app/MainMenu.h"

#include <array>

namespace {

constexpr std::array kFileItems = {
    MenuItemEntry{MenuCommand::Open, "Open  (&O)"},
    MenuItemEntry{MenuCommand::Save, "Save  (&S) "},
    MenuItemEntry{MenuCommand::SaveAs, "Save As  (&A)"},
    MenuItemEntry{MenuCommand::CloseFile, "Close File  (&C)"},
    MenuItemEntry{MenuCommand::Separator, ""},
    MenuItemEntry{MenuCommand::RestoreDefaults, "Restore Defaults  (&R)"},
    MenuItemEntry{MenuCommand::Separator, ""},
    MenuItemEntry{MenuCommand::Exit, "Exit (&X)"},
};

constexpr std::array kPortItems = {
    MenuItemEntry{MenuCommand::PortNumber, "COM Port Number (&N)"},
    MenuItemEntry{MenuCommand::PortDetails, "Detailed COM Port List (&P)"},
    MenuItemEntry{MenuCommand::Separator, ""},
    MenuItemEntry{MenuCommand::Connect, "Connect COM Port  (&C)"},
    MenuItemEntry{MenuCommand::Disconnect, "Disconnect COM Port  (&D)"},
    MenuItemEntry{MenuCommand::Separator, ""},
    MenuItemEntry{MenuCommand::PortSettings, "COM Port Settings  (&S)"},
    MenuItemEntry{MenuCommand::ResetPort, "Reset Current COM Port (&R)"},
};

constexpr std::array kToolsItems = {
    MenuItemEntry{MenuCommand::TerminalScreen, "Terminal Screen (&T)"},
    MenuItemEntry{MenuCommand::FunctionKeyTable, "Function Key Table  (&K)"},
};

constexpr std::array kOptionItems = {
    MenuItemEntry{MenuCommand::CommandFormat, "Command Format  (&F)"},
    MenuItemEntry{MenuCommand::ScreenOption, "Terminal Screen Option  (&T)"},
    MenuItemEntry{MenuCommand::MainOption, "Main Dialog Option (&M)"},
};

constexpr std::array kHelpItems = {
    MenuItemEntry{MenuCommand::About, "About Vexal (&A)"},
};

// Each entry's span points into an item array above rather than copying it, so those arrays must
// keep static storage and be defined first.
constexpr std::array kMenus = {
    MenuEntry{"File (&F)", kFileItems},   MenuEntry{"Port  (&P)", kPortItems},
    MenuEntry{"Tools (&T)", kToolsItems}, MenuEntry{"Option (&O)", kOptionItems},
    MenuEntry{"Help (&H)", kHelpItems},
};

using EnableRule = bool (*)(const MenuStateInputs&);

struct EnableRuleEntry {
    MenuCommand command;
    EnableRule enabled;
};

// One rule per command: the search stops at the first match, so a second entry for the same
// command would have no effect. The lambdas must stay without captures to convert to the plain
// pointer EnableRule. Connect needs two conditions: with portConnected and portConfigured both
// false it stays greyed.
constexpr std::array kEnableRules = {
    EnableRuleEntry{MenuCommand::Save, [](const MenuStateInputs& s) { return s.configFileInUse; }},
    EnableRuleEntry{MenuCommand::CloseFile,
                    [](const MenuStateInputs& s) { return s.configFileInUse; }},
    EnableRuleEntry{MenuCommand::ResetPort,
                    [](const MenuStateInputs& s) { return s.portConnected; }},
    EnableRuleEntry{MenuCommand::Connect,
                    [](const MenuStateInputs& s) { return !s.portConnected && s.portConfigured; }},
    EnableRuleEntry{MenuCommand::Disconnect,
                    [](const MenuStateInputs& s) { return s.portConnected; }},
    EnableRuleEntry{MenuCommand::TerminalScreen,
                    [](const MenuStateInputs& s) { return !s.terminalScreenOpen; }},
    EnableRuleEntry{MenuCommand::FunctionKeyTable,
                    [](const MenuStateInputs& s) { return !s.functionKeyTableOpen; }},
};

} // namespace

std::span<const MenuEntry> MainMenuLayout() {
    return kMenus;
}

bool IsMenuItemEnabled(MenuCommand command, const MenuStateInputs& state) {
    for (const EnableRuleEntry& rule : kEnableRules) {
        if (rule.command == command) {
            return rule.enabled(state);
        }
    }
    // Reached by commands absent from the table, such as Open or Exit, and also by Separator.
    return true;
}
