/*
 * Defines the plain globals through which the windows signal each other, and two functions that
 * set many of them at once. Whoever raises a request goes on without waiting; the window concerned
 * finds it at a later tick, so raising it twice before then counts once. Access is neither locked
 * nor atomic, so touching a flag from a second thread would be a data race.
 */
#include "app/NoticeFlags.h"

bool TerminalScreenOpen = false;
bool FunctionKeyTableOpen = false;
bool PortDetailsOpen = false;
bool PortNumberOpen = false;
bool CommandFormatOpen = false;
bool ScreenOptionOpen = false;
bool MainOptionOpen = false;

bool MainRefreshRequest = false;

bool TerminalCloseRequest = false;
bool TerminalFocusRequest = false;
bool TerminalRefreshRequest = false;
bool TerminalResetRequest = false;
bool TerminalOpenRequest = false;

bool PortDetailsCloseRequest = false;
bool PortDetailsRefreshRequest = false;
bool PortDetailsConfigLoaded = false;

bool PortNumberRefreshRequest = false;
bool PortNumberCloseRequest = false;

bool CommandFormatRefreshRequest = false;
bool CommandFormatCloseRequest = false;

bool FunctionKeyTableRefreshRequest = false;
bool FunctionKeyTableCloseRequest = false;

bool ScreenOptionRefreshRequest = false;
bool ScreenOptionCloseRequest = false;

bool MainOptionRefreshRequest = false;
bool MainOptionCloseRequest = false;

bool TerminalSendRequest = false;
bool FunctionKeyRequest = false;
// Argument of FunctionKeyRequest, as is FunctionKeyAppend. There is a single slot, not a queue: a
// second key chosen before the request is served replaces the first.
int FunctionKeyIndex = 0;
bool FunctionKeyAppend = false;
bool TerminalEnterRequest = false;

bool FunctionKeyTableOpenRequest = false;
bool ScreenOptionOpenRequest = false;

namespace {
// Every flag once, so that ClearNoticeFlags cannot miss one.
bool* const kAllFlags[] = {
    &TerminalScreenOpen,
    &FunctionKeyTableOpen,
    &PortDetailsOpen,
    &PortNumberOpen,
    &CommandFormatOpen,
    &ScreenOptionOpen,
    &MainOptionOpen,
    &MainRefreshRequest,
    &TerminalCloseRequest,
    &TerminalFocusRequest,
    &TerminalRefreshRequest,
    &TerminalResetRequest,
    &TerminalOpenRequest,
    &PortDetailsCloseRequest,
    &PortDetailsRefreshRequest,
    &PortDetailsConfigLoaded,
    &PortNumberRefreshRequest,
    &PortNumberCloseRequest,
    &CommandFormatRefreshRequest,
    &CommandFormatCloseRequest,
    &FunctionKeyTableRefreshRequest,
    &FunctionKeyTableCloseRequest,
    &ScreenOptionRefreshRequest,
    &ScreenOptionCloseRequest,
    &MainOptionRefreshRequest,
    &MainOptionCloseRequest,
    &TerminalSendRequest,
    &FunctionKeyRequest,
    &FunctionKeyAppend,
    &TerminalEnterRequest,
    &FunctionKeyTableOpenRequest,
    &ScreenOptionOpenRequest,
};
} // namespace

// Only sets flags, so it needs no window to exist. PortDetailsConfigLoaded is not among them; code
// that loads a file has to raise it separately.
void RaiseWindowRefreshRequests() {
    PortNumberRefreshRequest = true;
    FunctionKeyTableRefreshRequest = true;
    CommandFormatRefreshRequest = true;
    PortDetailsRefreshRequest = true;
    ScreenOptionRefreshRequest = true;
    MainOptionRefreshRequest = true;
    TerminalRefreshRequest = true;
    MainRefreshRequest = true;
}

// A new flag must be added to kAllFlags by hand, as the compiler does not notice an omission. Open
// flags are lowered too, without closing their windows, so a call while one is open would let its
// command create a second.
void ClearNoticeFlags() {
    for (bool* flag : kAllFlags) {
        *flag = false;
    }
    // An int cannot stand in a table of bool pointers, so it is reset on its own.
    FunctionKeyIndex = 0;
}
