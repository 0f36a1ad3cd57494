// The notice flags by which the windows talk to each other. An "open" flag says that a modeless
// window exists; a "request" flag is raised by any window and cleared by the window that acts on
// it, from its 100 ms timer. All of them are raised and cleared on the user-interface thread only.
#pragma once

// Open flags: the window exists.
extern bool TerminalScreenOpen;
extern bool FunctionKeyTableOpen;
extern bool PortDetailsOpen;
extern bool PortNumberOpen;
extern bool CommandFormatOpen;
extern bool ScreenOptionOpen;
extern bool MainOptionOpen;

// Main dialog: refresh menu state, button caption, title and status line.
extern bool MainRefreshRequest;

// Terminal screen.
extern bool TerminalCloseRequest;
extern bool TerminalFocusRequest;
extern bool TerminalRefreshRequest;
extern bool TerminalResetRequest;
// Start-up asks for the terminal screen to be opened (START_DISP "ON"); the main dialog's timer
// hands it to the Terminal Screen command once the window is up.
extern bool TerminalOpenRequest;

// Detailed COM port list.
extern bool PortDetailsCloseRequest;
extern bool PortDetailsRefreshRequest;
// A configuration file was loaded: the detailed list takes its selection from COM_PORT again.
extern bool PortDetailsConfigLoaded;

// COM port number window.
extern bool PortNumberRefreshRequest;
extern bool PortNumberCloseRequest;

// Command format window.
extern bool CommandFormatRefreshRequest;
extern bool CommandFormatCloseRequest;

// Function key table.
extern bool FunctionKeyTableRefreshRequest;
extern bool FunctionKeyTableCloseRequest;

// Terminal screen option window.
extern bool ScreenOptionRefreshRequest;
extern bool ScreenOptionCloseRequest;

// Main dialog option window.
extern bool MainOptionRefreshRequest;
extern bool MainOptionCloseRequest;

// Lowers every flag; start-up and tests begin from this state.
void ClearNoticeFlags();
