// One command transaction: the worker thread purges the port, writes the frame and reads the
// reply while the user-interface thread waits in a 10 ms polling loop.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"

class TransactionObserver;

// The response time-out in wait passes:
// max(50, trunc((1200 / baud) * 4000 * (6144 / B))) in double precision.
int ResponseTimeoutPasses(const SettingsRecord& settings);

// Runs one transaction of session.commandText (the unframed command) on `session` and returns
// its outcome. Runs on the user-interface thread and returns only when the transaction is over;
// meanwhile the screen's command line display shows the busy marker and Esc aborts.
// StatusCommError at once when a transaction is already running.
ResponseStatus RunTransaction(TransactionObserver* screen, PortSession& session,
                              SettingsRecord settings);

// The worker's routine (run on its own thread by RunTransaction): exit code 0 when it read a
// reply or skipped the read, 1 when the read failed or it was started without a screen.
int TransactionWorker(TransactionObserver* screen, PortSession& session);

// What opening the terminal screen does to the transaction state: clears TransactionBusy,
// makes sure no worker of an earlier transaction is left (it is cancelled and joined), and
// forgets the last sent command.
void ResetTransactionState();
