// The notice flags by which the windows talk to each other, listed in NoticeFlagList.h. All of
// them are raised and cleared on the user-interface thread only. The windows serve them from a
// tick that sleeps while nothing is due: it looks at the flags before the thread sleeps, so a
// flag raised by a handler of that thread is seen without more ado. Code that has work for the
// tick and runs outside the thread's handlers (another thread, a check of its own) wakes it with
// WakeNoticeTick.
#pragma once

#define NOTICE_FLAG(name) extern bool name;
#include "state/NoticeFlagList.h"
#undef NOTICE_FLAG

// The function key the terminal screen loads on FunctionKeyRequest (0 to 9).
extern int FunctionKeyIndex;

// Asks every window that shows the port or the settings to refresh at its next tick: the port
// number, function key table, command format, detailed port list, both option windows, the
// terminal screen and the main window. Raised after a connect, a disconnect or a loaded file.
void RaiseWindowRefreshRequests();

// Asks the windows that show the port and its state to refresh: the port number, detailed port
// list, command format, terminal screen and main window; wakes the tick. Raised after a port
// window connected another port and after the port list changed.
void RaisePortViewRefreshRequests();

// Asks every window that shows settings to close at its next tick (the port number, function
// key table, command format, detailed port list, both option windows and the terminal screen,
// which also clears its log), and the main window to refresh. The COM port settings windows
// stay. Raised when the defaults are restored.
void RaiseWindowCloseRequests();

// Lowers every flag of the list (and FunctionKeyIndex to 0); start-up and tests begin from this
// state.
void ClearNoticeFlags();

// Every flag of the list once, in its order, for code that must visit them all.
struct NoticeFlagEntry {
    const char* name;
    bool* flag;
};
extern const NoticeFlagEntry kNoticeFlags[];
extern const int kNoticeFlagCount;

// Asks the tick that serves the flags to run at its next 100 ms boundary, through the hook the
// window layer installs (nothing before it does). Safe from any thread; the hook must be too.
void WakeNoticeTick();
// Installs the hook of WakeNoticeTick (nullptr removes it).
void SetNoticeWakeHook(void (*hook)());
// Raises flag and wakes the tick.
void RaiseNotice(bool& flag);
