// The process-wide state of the terminal layer. It outlives the terminal screen window.
#pragma once

#include "terminal/CommandLineEditor.h"
#include "terminal/ExchangeLog.h"
#include "terminal/OperationLog.h"
#include "terminal/Transaction.h"

#include <atomic>
#include <string>

// Emptied at program start; grows only by SendCommand.
extern OperationLogData OperationLog;

// True while a transaction runs. Set by RunTransaction before the worker starts (release),
// cleared by whichever side ends the transaction; the worker stores its results before it
// clears the flag (release) and the waiting side reads them after seeing it false (acquire).
extern std::atomic<bool> TransactionBusy;

// The command line (8-bit Latin-1) and the cursor index into it (the length: after the end).
extern std::string CommandLine;
extern int CommandCursor;

// The last command SendCommand sent (F11 recalls it); emptied when the terminal screen opens.
extern std::string LastSentCommand;

// The blink of the command line cursor mark.
extern CursorBlinkState CommandBlink;

// The worker of the running transaction, held from its start until RunTransaction has waited
// for it.
extern TransactionWorkerHandle TransactionWorkerThread;

// The exchange log of the terminal screen's transactions (vexal --exchange-log FILE); closed
// unless that option was given.
extern ExchangeLog ScreenExchangeLog;

// Told of the terminal screen's exchanges; none unless the program installs one.
extern TypedExchangeWatch* TypedExchanges;
