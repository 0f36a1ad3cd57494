// One command transaction: the worker thread purges the port, writes the frame and reads the
// reply while the user-interface thread waits in a 10 ms polling loop.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

class TransactionObserver;

// The handle of the running worker thread (TransactionWorkerThread in TerminalGlobals.h): the
// thread, the port it holds (its back-end lives as long as the worker may use it, whatever the
// session does meanwhile), and a signal the routine gives as its last step, so the waiting side
// can wait for its end with a time limit.
class TransactionWorkerHandle {
public:
    TransactionWorkerHandle() = default;
    TransactionWorkerHandle(const TransactionWorkerHandle&) = delete;
    TransactionWorkerHandle& operator=(const TransactionWorkerHandle&) = delete;
    // A thread still running at process end is left to the process's end.
    ~TransactionWorkerHandle();

    bool Held() const { return thread_.joinable(); }
    // False when the system refuses the thread; then no worker is held.
    bool Start(HeldPort port, std::function<void()> routine);
    // Ends the worker's read, or its wait to write, at once (on the port it holds).
    void Cancel();
    // Waits at most `limit` for the worker to end; joins it and drops the handle when it did.
    // True when no worker is held afterwards.
    bool WaitFor(std::chrono::milliseconds limit);
    // Waits until the worker has ended and drops the handle.
    void Wait();

private:
    std::thread thread_;
    std::future<void> ended_;
    HeldPort port_;
};

// How the worker reads the reply. By default the read ends on the port's time-outs and the
// worker pauses 50 ms before it publishes. untilDelimiter (vexal-send's option) also ends the
// read at the first complete reply delimiter of DELIMITER and publishes at once.
struct TransactionMode {
    bool untilDelimiter = false;
};

// The response time-out in wait passes:
// max(50, trunc((1200 / baud) * 4000 * (6144 / B))) in double precision.
int ResponseTimeoutPasses(const SettingsRecord& settings);

// Runs one transaction of session.commandText (the unframed command) on `session` and returns
// its outcome. Runs on the user-interface thread and returns only when the transaction is over;
// meanwhile the screen's command line display shows the busy marker and Esc aborts.
// StatusCommError at once when a transaction is already running.
// The session's writeNs, lastByteNs and readEnd tell when the frame went out, when the reply's
// last byte came and how the read ended.
ResponseStatus RunTransaction(TransactionObserver* screen, PortSession& session,
                              SettingsRecord settings, TransactionMode mode = {});

// The worker's routine (run on its own thread by RunTransaction with the same settings copy):
// frames commandText, purges, writes and reads once on `port` (held from the session when the
// transaction started), and stores its results in the session's transaction fields before it
// clears TransactionBusy. Exit code 0 when it read a reply or skipped the read, 1 when the read
// failed or it was started without a screen.
int TransactionWorker(TransactionObserver* screen, PortSession& session, const HeldPort& port,
                      const SettingsRecord& settings, TransactionMode mode = {});
// The same on the port the session holds now, for a caller on the session's own thread.
int TransactionWorker(TransactionObserver* screen, PortSession& session,
                      const SettingsRecord& settings, TransactionMode mode = {});

// What opening the terminal screen does to the transaction state: clears TransactionBusy,
// makes sure no worker of an earlier transaction is left (it is cancelled and joined), and
// forgets the last sent command.
void ResetTransactionState();
