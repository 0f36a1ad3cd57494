// Menu 129 of the main window as data: the five menus, their items with their exact labels, and
// the rule that enables or greys each item.
#pragma once

#include <span>
#include <string_view>

enum class MenuCommand {
    Separator,
    Open,
    Save,
    SaveAs,
    CloseFile,
    RestoreDefaults,
    Exit,
    PortNumber,
    PortDetails,
    Connect,
    Disconnect,
    PortSettings,
    ResetPort,
    TerminalScreen,
    FunctionKeyTable,
    CommandFormat,
    ScreenOption,
    MainOption,
    About,
};

struct MenuItemEntry {
    MenuCommand command;
    std::string_view label; // empty for a separator
};

struct MenuEntry {
    std::string_view title;
    std::span<const MenuItemEntry> items;
};

// File, Port, Tools, Option, Help, in bar order.
std::span<const MenuEntry> MainMenuLayout();

// What the enable rules look at.
struct MenuStateInputs {
    bool configFileInUse = false; // CurrentConfigPath not empty
    bool portConnected = false;   // the session is connected
    bool portConfigured = false;  // COM_PORT is not "NONE"
    bool terminalScreenOpen = false;
    bool functionKeyTableOpen = false;
};

// Whether the item is enabled (otherwise greyed); items without a rule are always enabled.
bool IsMenuItemEnabled(MenuCommand command, const MenuStateInputs& state);
