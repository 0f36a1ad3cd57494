/*
 * Gives the terminal layer's shared variables their storage and starting values: nothing busy, no
 * exchange watch installed.
 */
#include "terminal/TerminalGlobals.h"

OperationLogData OperationLog;
std::atomic<bool> TransactionBusy{false};
std::string CommandLine;
int CommandCursor = 0;
std::string LastSentCommand;
CursorBlinkState CommandBlink;
TransactionWorkerHandle TransactionWorkerThread;
ExchangeLog ScreenExchangeLog;
TypedExchangeWatch* TypedExchanges = nullptr;
