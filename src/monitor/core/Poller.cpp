/*
 * Runs a timed poll: one worker thread sends the plan's command at each slot of a fixed schedule,
 * either through OwnPort or through a SharedPort. A start goes through Begin, which ends an
 * earlier poll and resets the counters, then Launch, which puts Run on the thread. Run hands
 * results to Post, which queues them under mutex_ and signals wakeFd_; the reader waits on that
 * descriptor and empties the queue with Take. Stop sets stop_ under the same mutex, wakes the wait
 * and joins the thread.
 */
#include "monitor/core/Poller.h"

#include "send/SendExit.h"
#include "send/SendPort.h"
#include "send/SendRun.h"
#include "send/SendShared.h"
#include "serial/PortConnection.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Transaction.h"
#include "terminal/TransactionObserver.h"

#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// The terminal layer's view of a screen, without one: the monitor shows the exchange when it
// has ended.
class NoScreen : public TransactionObserver {
public:
    void ShowCommandLine(const std::string&) override {}
    // With no screen there is no key to ask about, so a transaction is never told that Escape is
    // held.
    bool EscapeHeld() override { return false; }
    void ReportLogFull(std::string_view) override {}
    void RefreshLogView() override {}
    void ShowErrorBox(std::string_view, std::string_view, std::string_view) override {}
};

NoScreen Screen;

} // namespace

// Zero passes for count and durationMs because it means no limit there. A period of 9 is refused
// and 10 is accepted; the number in the text must follow kMinPollPeriodMs.
std::string PollPlanProblem(const PollPlan& plan) {
    if (plan.periodMs < kMinPollPeriodMs) {
        return "the poll period is at least 10 ms";
    }
    if (plan.count < 0 || plan.durationMs < 0) {
        return "a count or duration cannot be negative";
    }
    return {};
}

OwnPort::~OwnPort() {
    Close();
}

// Closes the port held so far first, so after a failed call the earlier port is gone too. The
// settings are copied, and comName replaces the port name in the copy only.
bool OwnPort::Open(const SettingsRecord& settings, const std::string& comName,
                   const std::string& tablePath, std::string& message, bool& inUse) {
    Close();
    settings_ = settings;
    if (!comName.empty()) {
        settings_.COM_PORT = comName;
    }
    const int opened = OpenSendPort(settings_, tablePath, session_, path_, message);
    // Only this one failure is told apart from the others; for the rest the caller has just the
    // message.
    inUse = opened == ExitPortInUse;
    return opened == ExitOk;
}

// Also runs from Open and the destructor, so it has to cope with a session that holds no port.
void OwnPort::Close() {
    ResetTransactionState();
    ReleasePort(session_);
}

bool OwnPort::IsOpen() const {
    return PortConnected(session_);
}

// Blocks the calling thread for the whole transaction. The status is not returned by itself; it
// goes into the record and so into the formatted line.
std::string OwnPort::Exchange(const std::string& latin1, bool untilDelimiter) {
    session_.commandText = latin1;
    const int status =
        RunTransaction(&Screen, session_, settings_, TransactionMode{untilDelimiter});
    const ExchangeRecord record = RecordExchange(session_, settings_, latin1, status, path_);
    return FormatExchangeLine(record);
}

Poller::Poller() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Poller::~Poller() {
    Stop();
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

// Stops the earlier poll even when the new plan is then refused.
bool Poller::Begin(const PollPlan& plan, std::string& error) {
    Stop();
    error = PollPlanProblem(plan);
    if (!error.empty()) {
        return false;
    }
    plan_ = plan;
    // Stop has joined the old thread, so these fields are reset without the mutex; nothing else
    // runs on them until Launch.
    stop_ = false;
    sent_ = 0;
    starts_.clear();
    // Set before the thread exists. Set afterwards, it could overwrite the false of a poll that
    // had already ended.
    running_ = true;
    return true;
}

bool Poller::StartShared(const PollPlan& plan, const std::string& runtimeFolder,
                         const std::string& portName, std::string& error) {
    if (!Begin(plan, error)) {
        return false;
    }
    // The strings are captured by copy because the thread outlives this call. The null port tells
    // Run to use the shared service.
    return Launch([this, runtimeFolder, portName] { Run(nullptr, runtimeFolder, portName); },
                  error);
}

bool Poller::StartOwn(const PollPlan& plan, OwnPort& port, std::string& error) {
    // Checked before Begin, so this refusal leaves an earlier poll running.
    if (!port.IsOpen()) {
        error = "no port is open";
        return false;
    }
    if (!Begin(plan, error)) {
        return false;
    }
    // The port is captured by reference, hence the rule that it outlives the poll.
    return Launch([this, &port] { Run(&port, std::string(), std::string()); }, error);
}

// The poll's thread; one the system refuses (its thread limit, no memory) is a poll that does not
// start, said with the reason, never an exception out of the poller.
bool Poller::Launch(std::function<void()> body, std::string& error) {
    try {
        // Assigning to a std::thread that is still joinable terminates the program; the Stop in
        // Begin rules that out, also for a poll that ended by itself.
        thread_ = std::thread(std::move(body));
    } catch (const std::system_error& refused) {
        running_ = false;
        error = std::string("no thread to poll on (") + refused.code().message() + ")";
        return false;
    }
    return true;
}

// Interrupts the wait between slots but not an exchange under way, so the join can last as long as
// that exchange. Calling it with no poll running does no harm.
void Poller::Stop() {
    {
        // Without the lock, stop_ could change between the waiter's check and its sleep, and the
        // notification would be lost.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = false;
}

std::deque<PollOutcome> Poller::Take() {
    std::uint64_t ignored = 0;
    // The read resets the eventfd counter and must come before the queue is emptied. An outcome
    // posted in between then leaves the descriptor readable, at worst for one empty Take; the
    // other order could swallow its signal.
    [[maybe_unused]] const ssize_t n = read(wakeFd_, &ignored, sizeof ignored);
    const std::lock_guard lock(mutex_);
    return std::exchange(outcomes_, {});
}

std::vector<std::int64_t> Poller::TakeStartTimes() {
    const std::lock_guard lock(mutex_);
    return std::exchange(starts_, {});
}

void Poller::Post(PollOutcome outcome) {
    {
        const std::lock_guard lock(mutex_);
        outcomes_.push_back(std::move(outcome));
    }
    // Signalled after the push, so a reader that wakes finds the outcome in the queue.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

// True when the slot has come, false when a stop was asked for. The predicate covers spurious
// wakeups and a stop set before the wait began; a time already past returns at once.
bool Poller::WaitUntil(std::chrono::steady_clock::time_point when) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_until(lock, when, [this] { return stop_; });
}

void Poller::Run(OwnPort* own, std::string runtimeFolder, std::string portName) {
    using Clock = std::chrono::steady_clock;
    SharedPort shared;
    std::string reason;
    if (own == nullptr && !shared.Connect(runtimeFolder, reason)) {
        // Cleared before Post, here and at the end, so whoever takes the ended outcome already
        // sees running() as false.
        running_ = false;
        Post({{}, "the poll cannot reach the running Vexal: " + reason, true});
        return;
    }
    const auto period = std::chrono::milliseconds(plan_.periodMs);
    const auto start = Clock::now();
    const auto end = plan_.durationMs > 0 ? start + std::chrono::milliseconds(plan_.durationMs)
                                          : Clock::time_point::max();
    auto next = start;
    std::string stopped = "the poll is over";
    for (;;) {
        if (plan_.count > 0 && sent_ >= plan_.count) {
            break;
        }
        if (Clock::now() >= end) {
            break;
        }
        if (!WaitUntil(next)) {
            stopped = "the poll was stopped";
            break;
        }
        // Counted before the exchange, so one that fails is included in sent().
        ++sent_;
        const std::int64_t startedNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count();
        if (keepStarts_) {
            const std::lock_guard lock(mutex_);
            starts_.push_back(startedNs);
        }
        if (own != nullptr) {
            std::string line = own->Exchange(plan_.command, plan_.untilDelimiter);
            // FormatExchangeLine ends its line with a line feed, which PollOutcome.line leaves
            // out.
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
            }
            Post({std::move(line), {}, false, startedNs});
        } else {
            ExchangeRequest request;
            request.port = portName;
            request.command = plan_.command;
            request.untilDelimiter = plan_.untilDelimiter;
            request.source = ExchangeSource::Poll;
            ExchangeReply reply;
            const SharedPort::Result result = shared.Exchange(request, reply, reason);
            if (result != SharedPort::Result::Answered) {
                stopped = "the poll stopped: " + reason;
                break;
            }
            // A refusal ends the poll. Any other answer posts nothing here, since the exchange
            // reaches the monitor through its subscription.
            if (SharedRefusalExitStatus(reply.status) != ExitOk) {
                stopped = "the poll stopped: the running Vexal answered \"" +
                          std::string(ExchangeStatusText(reply.status)) + "\"" +
                          (reply.message.empty() ? "" : ": " + reply.message);
                break;
            }
        }
        // The next slot of the schedule still ahead: a slow exchange skips slots rather than
        // sending the missed ones at once.
        next += period;
        const auto now = Clock::now();
        if (next < now) {
            // With a 100 ms period, a slot at 0 and an exchange that ends at 250, next is 100; 150
            // / 100 * 100 + 100 adds 200, so the next send is at 300 and the slots at 100 and 200
            // are skipped.
            next += (now - next) / period * period + period;
        }
    }
    running_ = false;
    Post({{}, stopped, true});
}
