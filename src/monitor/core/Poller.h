// A command sent every N ms on a thread of its own: through the running Vexal's exchange
// service (it queues there with typed commands and scripts; the exchange comes back to the
// monitor as a push of the subscription) or on a port the monitor opened itself (the exchange
// log line of each exchange is handed over here). The period is kept against a fixed schedule:
// a late exchange does not shift the ones after it, and missed slots are skipped, not bunched.
#pragma once

#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct PollPlan {
    std::string command;      // Latin-1, unframed
    int periodMs = 100;       // 10 and up
    long long count = 0;      // 0: no limit
    long long durationMs = 0; // 0: no limit
    bool untilDelimiter = true;
};

inline constexpr int kMinPollPeriodMs = 10;

// A one-line reason why the plan cannot run; empty when it can.
std::string PollPlanProblem(const PollPlan& plan);

struct PollOutcome {
    std::string line;           // an exchange log line (own port) without its line feed; or empty
    std::string message;        // why the poll stopped, or a note; empty for a plain exchange
    bool ended = false;         // the poll is over
    std::int64_t startedNs = 0; // CLOCK_MONOTONIC when the exchange began (the schedule's slot)
};

// The port the monitor opens itself, as vexal-send opens it (settings read-only, the port
// table, exclusive use).
class OwnPort {
public:
    OwnPort() = default;
    ~OwnPort();
    OwnPort(const OwnPort&) = delete;
    OwnPort& operator=(const OwnPort&) = delete;
    // Opens COM_PORT of the settings (comName overrides it when not empty). False with the
    // reason; ExitPortInUse in inUse when another program (or Vexal) holds it.
    bool Open(const SettingsRecord& settings, const std::string& comName,
              const std::string& tablePath, std::string& message, bool& inUse);
    void Close();
    bool IsOpen() const;
    const std::string& comName() const { return settings_.COM_PORT; }
    // One exchange; its exchange log line (with its line feed).
    std::string Exchange(const std::string& latin1, bool untilDelimiter);

private:
    SettingsRecord settings_;
    PortSession session_;
    std::string path_;
};

class Poller {
public:
    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Through the service in runtimeFolder, the exchange asked for portName.
    bool StartShared(const PollPlan& plan, const std::string& runtimeFolder,
                     const std::string& portName, std::string& error);
    // On the monitor's own port (it stays the caller's; it must outlive the poll).
    bool StartOwn(const PollPlan& plan, OwnPort& port, std::string& error);
    void Stop();
    bool running() const { return running_; }
    // Readable (an eventfd) when outcomes are waiting.
    int WakeFd() const { return wakeFd_; }
    std::deque<PollOutcome> Take();
    long long sent() const { return sent_; }
    // For measuring the schedule: when each exchange of the next polls began (CLOCK_MONOTONIC
    // nanoseconds), taken after the poll.
    void KeepStartTimes(bool keep) { keepStarts_ = keep; }
    std::vector<std::int64_t> TakeStartTimes();

private:
    bool Begin(const PollPlan& plan, std::string& error);
    bool Launch(std::function<void()> body, std::string& error);
    void Run(OwnPort* own, std::string runtimeFolder, std::string portName);
    void Post(PollOutcome outcome);
    bool WaitUntil(std::chrono::steady_clock::time_point when);

    PollPlan plan_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> running_{false};
    std::atomic<long long> sent_{0};
    std::deque<PollOutcome> outcomes_;
    bool keepStarts_ = false;
    std::vector<std::int64_t> starts_;
    int wakeFd_ = -1;
};
