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

// Requests to the terminal screen from the function key table: send the command line (as the
// SEND button does); load function key FunctionKeyIndex (0 to 9), appended when
// FunctionKeyAppend is set; Enter outside the table's edit mode.
extern bool TerminalSendRequest;
extern bool FunctionKeyRequest;
extern int FunctionKeyIndex;
extern bool FunctionKeyAppend;
extern bool TerminalEnterRequest;

// The terminal screen's context menu asks for the function key table and the terminal screen
// option window; the code that makes those windows serves and clears these.
extern bool FunctionKeyTableOpenRequest;
extern bool ScreenOptionOpenRequest;

// Asks every window that shows the port or the settings to refresh at its next tick: the port
// number, function key table, command format, detailed port list, both option windows, the
// terminal screen and the main window. Raised after a connect, a disconnect or a loaded file.
void RaiseWindowRefreshRequests();

// Lowers every flag (and FunctionKeyIndex to 0); start-up and tests begin from this state.
void ClearNoticeFlags();
