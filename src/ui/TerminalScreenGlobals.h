// The process-wide state the terminal screen shares with the windows around it, besides the
// notice flags of the main dialog (app/NoticeFlags.h): the requests of the function key table,
// the requests of the context menu for windows the terminal screen does not make itself, and
// the window rectangle kept between openings. All of it is used on the user-interface thread
// only.
#pragma once

#include <QRect>

// The function key table asks the terminal screen to send the command line (as its SEND button).
extern bool TerminalSendRequest;
// The function key table asks for function key FunctionKeyIndex (0 to 9) to be loaded into the
// command line, appended when FunctionKeyAppend is set.
extern bool FunctionKeyRequest;
extern int FunctionKeyIndex;
extern bool FunctionKeyAppend;
// Enter in the function key table outside its edit mode: send the command line as it stands.
extern bool TerminalEnterRequest;

// The context menu's "Function Key Table" and "Option" entries ask for their windows; the code
// that makes those windows serves and clears these.
extern bool FunctionKeyTableOpenRequest;
extern bool ScreenOptionOpenRequest;

// The terminal screen's outer rectangle when it last closed; empty until then.
extern QRect TerminalWindowRect;

// Lowers every request above and forgets the rectangle; start-up and tests begin from this state.
void ClearTerminalScreenGlobals();
