#include "RemotePresence.h"

#include "RemoteConnect.h"
#include "serial/RemoteAddress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int64_t kNsPerMs = 1000000;
// How long an open waits for a check of its line that is under way.
constexpr auto kOpeningWait = std::chrono::milliseconds(100);

struct Line {
    std::string path;
    RemoteAddress address;
    bool answered = false;
    bool present = false;
    int64_t due = 0;
    // The check under way: its socket (-1 none), when it gives up, and whether it is being
    // started outside the lock.
    int checkFd = -1;
    int64_t checkDeadline = 0;
    bool starting = false;
    // The line the port layer holds, and the watched copy of its connection.
    bool inUse = false;
    int watchFd = -1;
    bool alive = false;
};

class PresenceChecker {
public:
    PresenceChecker()
        : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void Watch(const std::vector<std::string>& paths) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            std::vector<Line> next;
            for (const std::string& path : paths) {
                auto known = Find(path);
                if (known != lines_.end()) {
                    next.push_back(std::move(*known));
                    lines_.erase(known);
                    continue;
                }
                Line line;
                line.path = path;
                if (!ParseRemoteAddress(path, line.address)) {
                    continue;
                }
                next.push_back(std::move(line));
            }
            // Lines no longer listed: their sockets are the thread's to close.
            for (Line& gone : lines_) {
                Retire(gone.checkFd);
                Retire(gone.watchFd);
            }
            lines_ = std::move(next);
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { Run(); });
            }
        }
        Wake();
    }

    bool Present(const std::string& path) {
        const std::lock_guard<std::mutex> hold(mutex_);
        const auto line = Find(path);
        if (line == lines_.end()) {
            return false;
        }
        // The line in use is there while its connection lives; while it opens, the last check
        // still answers.
        if (line->inUse && line->watchFd >= 0) {
            return line->alive;
        }
        return line->answered && line->present;
    }

    uint64_t Generation() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return generation_;
    }

    int EventFd() const { return eventFd_; }

    void SetHook(std::function<void()> hook) {
        const std::lock_guard<std::mutex> hold(mutex_);
        hook_ = std::move(hook);
    }

    bool Await(int limitMs) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(limitMs), [this] {
            return std::all_of(lines_.begin(), lines_.end(),
                               [](const Line& line) { return line.answered || line.inUse; });
        });
    }

    void Opening(const std::string& path) {
        std::unique_lock<std::mutex> hold(mutex_);
        auto line = Find(path);
        if (line == lines_.end()) {
            return;
        }
        line->inUse = true;
        line->alive = false;
        changed_.wait_for(hold, kOpeningWait, [this, &path] {
            const auto now = Find(path);
            return now == lines_.end() || (now->checkFd < 0 && !now->starting);
        });
    }

    void Connected(const std::string& path, int fd) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            auto line = Find(path);
            if (line == lines_.end()) {
                return;
            }
            line->inUse = true;
            Retire(line->watchFd);
            line->watchFd = dup(fd);
            SetAlive(*line, true);
        }
        Wake();
    }

    void Released(const std::string& path) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            auto line = Find(path);
            if (line == lines_.end()) {
                return;
            }
            const bool wasAlive = line->watchFd >= 0 ? line->alive : line->present;
            Retire(line->watchFd);
            line->watchFd = -1;
            line->inUse = false;
            line->alive = false;
            line->due = MonotonicNs() + kRemoteCheckIntervalMs * kNsPerMs;
            SetAnswer(*line, wasAlive);
        }
        Wake();
    }

private:
    std::vector<Line>::iterator Find(const std::string& path) {
        return std::find_if(lines_.begin(), lines_.end(),
                            [&path](const Line& line) { return line.path == path; });
    }

    void Retire(int& fd) {
        if (fd >= 0) {
            retired_.push_back(fd);
            fd = -1;
        }
    }

    void Wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    }

    void Announce() {
        ++generation_;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(eventFd_, &one, sizeof one);
        if (hook_) {
            hook_();
        }
    }

    void SetAnswer(Line& line, bool present) {
        const bool before = line.answered && line.present;
        line.answered = true;
        line.present = present;
        if (before != present) {
            Announce();
        }
        changed_.notify_all();
    }

    void SetAlive(Line& line, bool alive) {
        if (line.alive != alive) {
            line.alive = alive;
            Announce();
        }
        changed_.notify_all();
    }

    // Under the lock: the lines whose check is due, marked as starting.
    std::vector<std::pair<std::string, RemoteAddress>> TakeDue(int64_t now) {
        std::vector<std::pair<std::string, RemoteAddress>> due;
        for (Line& line : lines_) {
            if (!line.inUse && line.checkFd < 0 && !line.starting && now >= line.due) {
                line.starting = true;
                due.emplace_back(line.path, line.address);
            }
        }
        return due;
    }

    void Run() {
        std::vector<pollfd> fds;
        std::vector<std::string> polled; // the line of each entry after the first
        for (;;) {
            std::vector<std::pair<std::string, RemoteAddress>> due;
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                for (const int fd : retired_) {
                    close(fd);
                }
                retired_.clear();
                due = TakeDue(MonotonicNs());
            }
            // Name look-ups and connects start outside the lock.
            std::vector<PendingConnect> started;
            for (const auto& [path, address] : due) {
                started.push_back(
                    StartConnect(address, MonotonicNs() + kRemoteCheckLimitMs * kNsPerMs));
            }
            int64_t wakeAt = MonotonicNs() + kRemoteCheckIntervalMs * kNsPerMs;
            fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
            polled.clear();
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                const int64_t now = MonotonicNs();
                for (size_t i = 0; i < due.size(); ++i) {
                    auto line = Find(due[i].first);
                    const PendingConnect& connect = started[i];
                    if (line == lines_.end() || line->inUse) {
                        if (connect.fd >= 0) {
                            close(connect.fd);
                        }
                        if (line != lines_.end()) {
                            line->starting = false;
                        }
                        continue;
                    }
                    line->starting = false;
                    line->due = now + kRemoteCheckIntervalMs * kNsPerMs;
                    if (connect.fd < 0 || connect.connected) {
                        if (connect.fd >= 0) {
                            close(connect.fd);
                        }
                        SetAnswer(*line, connect.fd >= 0);
                        continue;
                    }
                    line->checkFd = connect.fd;
                    line->checkDeadline = now + kRemoteCheckLimitMs * kNsPerMs;
                }
                changed_.notify_all();
                for (Line& line : lines_) {
                    if (line.checkFd >= 0) {
                        if (now >= line.checkDeadline) {
                            close(line.checkFd);
                            line.checkFd = -1;
                            SetAnswer(line, false);
                            continue;
                        }
                        fds.push_back(pollfd{line.checkFd, POLLOUT, 0});
                        polled.push_back(line.path);
                        wakeAt = std::min(wakeAt, line.checkDeadline);
                    } else if (line.inUse && line.watchFd >= 0 && line.alive) {
                        fds.push_back(pollfd{line.watchFd, POLLRDHUP, 0});
                        polled.push_back(line.path);
                    }
                    if (!line.inUse && line.checkFd < 0) {
                        wakeAt = std::min(wakeAt, line.due);
                    }
                }
            }
            const int64_t left = wakeAt - MonotonicNs();
            const int timeout = left <= 0 ? 0 : static_cast<int>((left + kNsPerMs - 1) / kNsPerMs);
            const int ready = poll(fds.data(), fds.size(), timeout);
            if (ready <= 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
            }
            const std::lock_guard<std::mutex> hold(mutex_);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                auto line = Find(polled[i - 1]);
                if (line == lines_.end()) {
                    continue;
                }
                if (line->checkFd == fds[i].fd) {
                    const bool took = ConnectError(line->checkFd) == 0;
                    close(line->checkFd);
                    line->checkFd = -1;
                    SetAnswer(*line, took);
                } else if (line->watchFd == fds[i].fd && line->inUse) {
                    // The server ended the connection or it broke: the line is gone.
                    SetAlive(*line, false);
                }
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Line> lines_;
    std::vector<int> retired_;
    uint64_t generation_ = 0;
    std::function<void()> hook_;
    int eventFd_;
    int wakeFd_;
    std::thread thread_;
};

// Lives to the end of the process: the port session's last close, from a static destructor,
// still reports to it, and its thread may be waiting in poll at exit.
PresenceChecker& Checker() {
    static PresenceChecker* checker = new PresenceChecker;
    return *checker;
}

} // namespace

void WatchRemoteLines(const std::vector<std::string>& paths) {
    Checker().Watch(paths);
}

bool RemoteLinePresent(const std::string& path) {
    return Checker().Present(path);
}

uint64_t RemotePresenceGeneration() {
    return Checker().Generation();
}

int RemotePresenceEventFd() {
    return Checker().EventFd();
}

void SetRemotePresenceHook(std::function<void()> hook) {
    Checker().SetHook(std::move(hook));
}

bool AwaitRemoteAnswers(int limitMs) {
    return Checker().Await(limitMs);
}

void NoteRemoteOpening(const std::string& path) {
    Checker().Opening(path);
}

void NoteRemoteConnected(const std::string& path, int fd) {
    Checker().Connected(path, fd);
}

void NoteRemoteReleased(const std::string& path) {
    Checker().Released(path);
}
