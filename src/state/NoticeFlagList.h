// The list of the notice flags, each once: NoticeFlags.h declares them from it, NoticeFlags.cpp
// defines them and ClearNoticeFlags lowers them. Include it only with NOTICE_FLAG(name) defined;
// it has no include guard on purpose. An "open" flag says that a modeless window exists; a
// "request" flag is raised by any window and cleared by the window that acts on it, from its
// 100 ms tick.

// Open flags: the window exists.
NOTICE_FLAG(TerminalScreenOpen)
NOTICE_FLAG(FunctionKeyTableOpen)
NOTICE_FLAG(PortDetailsOpen)
NOTICE_FLAG(PortNumberOpen)
NOTICE_FLAG(CommandFormatOpen)
NOTICE_FLAG(ScreenOptionOpen)
NOTICE_FLAG(MainOptionOpen)

// Main dialog: refresh menu state, button caption, title and status line.
NOTICE_FLAG(MainRefreshRequest)

// Terminal screen.
NOTICE_FLAG(TerminalCloseRequest)
NOTICE_FLAG(TerminalFocusRequest)
NOTICE_FLAG(TerminalRefreshRequest)
NOTICE_FLAG(TerminalResetRequest)
// Start-up asks for the terminal screen to be opened (START_DISP "ON"); the main dialog's tick
// hands it to the Terminal Screen command once the window is up.
NOTICE_FLAG(TerminalOpenRequest)

// Detailed COM port list.
NOTICE_FLAG(PortDetailsCloseRequest)
NOTICE_FLAG(PortDetailsRefreshRequest)
// A configuration file was loaded: the detailed list takes its selection from COM_PORT again.
NOTICE_FLAG(PortDetailsConfigLoaded)

// COM port number window.
NOTICE_FLAG(PortNumberRefreshRequest)
NOTICE_FLAG(PortNumberCloseRequest)

// Command format window.
NOTICE_FLAG(CommandFormatRefreshRequest)
NOTICE_FLAG(CommandFormatCloseRequest)

// Function key table.
NOTICE_FLAG(FunctionKeyTableRefreshRequest)
NOTICE_FLAG(FunctionKeyTableCloseRequest)

// Terminal screen option window.
NOTICE_FLAG(ScreenOptionRefreshRequest)
NOTICE_FLAG(ScreenOptionCloseRequest)

// Main dialog option window.
NOTICE_FLAG(MainOptionRefreshRequest)
NOTICE_FLAG(MainOptionCloseRequest)

// Requests to the terminal screen from the function key table: send the command line (as the
// SEND button does); load function key FunctionKeyIndex (0 to 9, in NoticeFlags.h), appended
// when FunctionKeyAppend is set; Enter outside the table's edit mode.
NOTICE_FLAG(TerminalSendRequest)
NOTICE_FLAG(FunctionKeyRequest)
NOTICE_FLAG(FunctionKeyAppend)
NOTICE_FLAG(TerminalEnterRequest)

// The terminal screen's context menu asks for the function key table and the terminal screen
// option window; the code that makes those windows serves and clears these.
NOTICE_FLAG(FunctionKeyTableOpenRequest)
NOTICE_FLAG(ScreenOptionOpenRequest)
