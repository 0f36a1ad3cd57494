// One command transaction: the worker thread purges the port, writes the frame and reads the
// reply while the user-interface thread waits in a 10 ms polling loop.
#pragma once

#include "settings/SettingsRecord.h"

class TransactionObserver;

// The response time-out in wait passes:
// max(50, trunc((1200 / baud) * 4000 * (6144 / B))) in double precision.
int ResponseTimeoutPasses(const SettingsRecord& settings);

// What opening the terminal screen does to the transaction state: clears TransactionBusy,
// makes sure no worker of an earlier transaction is left (it is cancelled and joined), and
// forgets the last sent command.
void ResetTransactionState();
