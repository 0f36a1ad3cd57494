#include "terminal/Transaction.h"

#include "terminal/TerminalGlobals.h"
#include "terminal/TransactionObserver.h"

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <mutex>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

using namespace std::chrono_literals;

constexpr auto kWaitPassSleep = 10ms;
constexpr auto kPublishPause = 50ms;
constexpr auto kJoinLimit = 500ms;
constexpr int kMinimumPasses = 50;
// Every 21st pass is a display pass: the countdown runs 20 counted passes between two.
constexpr int kDisplayCountdown = 20;
// The busy marker starts to blink once this many display passes have gone by.
constexpr int kMarkerStartPasses = 5;

enum class WaitEnd { WorkerDone, Timeout, Aborted };

// The worker's end wakes the waiting side at once instead of at the end of its 10 ms pass.
std::mutex WorkerEndMutex;
std::condition_variable WorkerEnd;

// The worker's last step: its results are stored; clearing the flag hands them over.
void PublishWorkerEnd() {
    {
        const std::lock_guard<std::mutex> lock(WorkerEndMutex);
        TransactionBusy.store(false, std::memory_order_release);
    }
    WorkerEnd.notify_all();
}

// The sleep of one wait pass: 10 ms, cut short when the worker ends meanwhile. The pass still
// runs to its end, so the passes counted and the display and Esc passes are what they were.
void SleepOnePass() {
    std::unique_lock<std::mutex> lock(WorkerEndMutex);
    WorkerEnd.wait_for(lock, kWaitPassSleep,
                       [] { return !TransactionBusy.load(std::memory_order_acquire); });
}

WaitEnd WaitForWorker(TransactionObserver& screen, int limit, bool timeoutOn) {
    int passesCounted = 0;
    int displayCountdown = kDisplayCountdown;
    int displayPasses = 0;
    bool markerEnabled = false;
    bool markerPhaseOn = false;
    for (;;) {
        if (!TransactionBusy.load(std::memory_order_acquire)) {
            return WaitEnd::WorkerDone;
        }
        SleepOnePass();
        if (passesCounted > limit && timeoutOn) {
            return WaitEnd::Timeout;
        }
        if (displayCountdown != 0) {
            --displayCountdown;
            ++passesCounted;
            continue;
        }
        // A display pass; it does not count towards the limit.
        displayCountdown = kDisplayCountdown;
        if (!markerEnabled) {
            ++displayPasses;
            markerEnabled = displayPasses > kMarkerStartPasses;
        }
        if (markerPhaseOn && markerEnabled) {
            markerPhaseOn = false;
            screen.ShowCommandLine(CommandLineWithMark(CommandLine, CommandCursor, kBusyMark));
        } else {
            markerPhaseOn = true;
            screen.ShowCommandLine(CommandLine);
        }
        if (screen.EscapeHeld()) {
            return WaitEnd::Aborted;
        }
    }
}

// The worker's waits end on time: the read at the interval after the last byte, the pause before
// it publishes. By default the kernel may let each sleep run up to 50 us late to group wake-ups;
// this thread's sleeps are timed to the reply, so they get no such slack.
void TimeWaitsExactly() {
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void StoreFailedRead(PortSession& session) {
    session.workerStatus = kWorkerReadFailed;
    session.receivedLength = -1;
    session.lastByteNs = 0;
}

} // namespace

TransactionWorkerHandle::~TransactionWorkerHandle() {
    if (thread_.joinable()) {
        thread_.detach();
    }
}

bool TransactionWorkerHandle::Start(HeldPort port, std::function<void()> routine) {
    if (thread_.joinable()) {
        Cancel();
        Wait();
    }
    std::promise<void> ended;
    ended_ = ended.get_future();
    port_ = std::move(port);
    try {
        thread_ = std::thread([routine = std::move(routine), ended = std::move(ended)]() mutable {
            TimeWaitsExactly();
            routine();
            ended.set_value();
        });
    } catch (const std::system_error&) {
        // The system refused a thread (the user's process limit, no memory): nothing runs.
        port_ = HeldPort{};
        return false;
    }
    return true;
}

void TransactionWorkerHandle::Cancel() {
    if (thread_.joinable()) {
        CancelPortRead(port_);
    }
}

bool TransactionWorkerHandle::WaitFor(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) {
        return true;
    }
    if (ended_.wait_for(limit) != std::future_status::ready) {
        return false;
    }
    thread_.join();
    port_ = HeldPort{};
    return true;
}

void TransactionWorkerHandle::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
    port_ = HeldPort{};
}

int ResponseTimeoutPasses(const SettingsRecord& settings) {
    const long long baud = LeadingNumber(settings.COM_BPS);
    if (baud <= 0) {
        return kMinimumPasses;
    }
    const double base = LookupReceiveLimit(settings.COM_BUF).timeoutBase;
    const double passes = (1200.0 / static_cast<double>(baud)) * 4000.0 * (6144.0 / base);
    return std::max(kMinimumPasses, static_cast<int>(std::min(passes, double(INT_MAX))));
}

int TransactionWorker(TransactionObserver* screen, PortSession& session,
                      const SettingsRecord& settings, TransactionMode mode) {
    return TransactionWorker(screen, session, HoldPort(session), settings, mode);
}

int TransactionWorker(TransactionObserver* screen, PortSession& session, const HeldPort& port,
                      const SettingsRecord& settings, TransactionMode mode) {
    if (screen == nullptr) {
        StoreFailedRead(session);
        PublishWorkerEnd();
        return 1;
    }
    const FramedCommand framed = FrameCommand(settings, session.commandText);
    session.commandText = framed.frame;
    // A failed purge is not reported: the read decides the outcome. A frame that could not be
    // written (longer than the write limit, the port gone) gets no reply, so the transaction
    // ends at once with a communication error instead of waiting out the response time-out.
    PurgePort(port);
    session.writeNs = MonotonicNs();
    if (!WritePortText(port, session.commandText, static_cast<unsigned char>(framed.endByte))) {
        StoreFailedRead(session);
        PublishWorkerEnd();
        return 1;
    }

    std::array<char, kReplyBufferSize> received{};
    if (!TransactionBusy.load(std::memory_order_acquire)) {
        return 0; // the waiting side gave up
    }
    int n = 0;
    ReadDetail detail;
    if (mode.untilDelimiter) {
        detail.stopAt = LookupDelimiter(settings.DELIMITER).after;
    }
    const int read = ReadPortDetailed(port, received.data(), kReadSize, n, detail);
    if (read == kPortReadCancelled && !TransactionBusy.load(std::memory_order_acquire)) {
        return 0; // the waiting side gave up and ended the read; nothing is stored
    }
    // A read ended by a cancel while the transaction still runs is a failed read: the wait ends
    // with a communication error instead of waiting for Esc or a time-out.
    if (read != kPortReadOk) {
        // The results go out before the flag: the waiting side reads them once it sees it false.
        StoreFailedRead(session);
        PublishWorkerEnd();
        return 1;
    }
    session.workerStatus =
        ApplyReceiveLimit(received.data(), n, LookupReceiveLimit(settings.COM_BUF).limit,
                          session.replyBuffer.data(), session.receivedLength);
    session.lastByteNs = detail.lastByteNs;
    session.readEnd = detail.end;
    if (!mode.untilDelimiter) {
        std::this_thread::sleep_for(kPublishPause);
    }
    PublishWorkerEnd();
    return 0;
}

ResponseStatus RunTransaction(TransactionObserver* screen, PortSession& session,
                              SettingsRecord settings, TransactionMode mode) {
    if (TransactionBusy.load(std::memory_order_acquire) || screen == nullptr) {
        return StatusCommError;
    }
    // A worker of an earlier transaction that outlived its join is ended before this one
    // starts, so it never touches this transaction's port data or flag.
    if (TransactionWorkerThread.Held()) {
        TransactionWorkerThread.Cancel();
        TransactionWorkerThread.Wait();
    }
    ClearPortCancel(session);
    TransactionBusy.store(true, std::memory_order_release);
    // The worker holds the port it was started on: a close of the session meanwhile ends the
    // worker's wait on it and never frees what the worker uses.
    HeldPort port = HoldPort(session);
    const bool started =
        TransactionWorkerThread.Start(port, [screen, &session, port, settings, mode] {
            TransactionWorker(screen, session, port, settings, mode);
        });
    if (!started) {
        // Without a worker nothing is written or read: it ends as for a port that cannot be
        // used.
        StoreFailedRead(session);
        TransactionBusy.store(false, std::memory_order_release);
        return StatusCommError;
    }

    const int limit = ResponseTimeoutPasses(settings);
    const WaitEnd end = WaitForWorker(*screen, limit, settings.R_TIMEOUT == "ON");

    TransactionBusy.store(false, std::memory_order_release);
    if (end != WaitEnd::WorkerDone) {
        // The worker may still be blocked in its read: end it, so it is gone within the join.
        TransactionWorkerThread.Cancel();
    }
    TransactionWorkerThread.WaitFor(kJoinLimit);

    if (end == WaitEnd::Timeout) {
        return StatusTimeout;
    }
    if (end == WaitEnd::Aborted) {
        return StatusAborted;
    }
    return JudgeReply(session.workerStatus, session.replyBuffer.data(), settings.DELIMITER,
                      session.replyText);
}

void ResetTransactionState() {
    if (TransactionWorkerThread.Held()) {
        TransactionWorkerThread.Cancel();
        TransactionWorkerThread.Wait();
    }
    TransactionBusy.store(false, std::memory_order_release);
    LastSentCommand.clear();
}
