#include "serial/net/RemotePresence.h"

#include "serial/RemoteAddress.h"
#include "serial/net/RemoteConnect.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// How long an open waits for a check of its line that is under way.
constexpr auto kOpeningWait = std::chrono::milliseconds(100);

// One server address, whatever the table lines naming it look like.
std::string AddressKey(const RemoteAddress& address) {
    return std::string(address.kind == RemoteKind::Rfc2217 ? "rfc2217 " : "tcp ") + address.host +
           " " + address.port;
}

struct Line {
    std::string key;
    RemoteAddress address;
    bool present = true;
    // False while a check asked for by CheckRemoteLines has not answered yet.
    bool answered = true;
    // Absent after a failure: checked when due, until a check connects.
    bool checking = false;
    int64_t due = 0;
    // A check is under way on its own thread.
    bool checkRunning = false;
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
                RemoteAddress address;
                if (!ParseRemoteAddress(path, address)) {
                    continue;
                }
                const std::string key = AddressKey(address);
                if (FindIn(next, key) != next.end()) {
                    continue; // another table line names the same server
                }
                auto known = FindIn(lines_, key);
                if (known != lines_.end()) {
                    next.push_back(std::move(*known));
                    lines_.erase(known);
                    continue;
                }
                Line line;
                line.key = key;
                line.address = address;
                next.push_back(std::move(line));
            }
            // Lines no longer listed: their sockets are the thread's to close.
            for (Line& gone : lines_) {
                Retire(gone.watchFd);
            }
            lines_ = std::move(next);
            if (!thread_.joinable()) {
                // Without a thread nothing is checked: every line stays present, and the next
                // change of the lines tries again.
                try {
                    thread_ = std::thread([this] { Run(); });
                } catch (const std::system_error&) {
                }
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
        // The line in use is there while its connection lives; while it opens, the last
        // answer stands.
        if (line->inUse && line->watchFd >= 0) {
            return line->alive;
        }
        return line->present;
    }

    bool CheckNow(int limitMs) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            const int64_t now = MonotonicNs();
            for (Line& line : lines_) {
                if (!line.inUse) {
                    line.answered = false;
                    line.checking = true;
                    line.due = now;
                }
            }
        }
        Wake();
        return Await(limitMs);
    }

    uint64_t Generation() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return generation_;
    }

    int EventFd() const { return eventFd_; }

    bool Await(int limitMs) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::milliseconds(limitMs), [this] {
            // Lines in use count as settled because no check will answer for them. With no lines
            // at all the condition holds at once.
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
        const std::string key = line->key;
        changed_.wait_for(hold, kOpeningWait, [this, &key] {
            const auto now = FindIn(lines_, key);
            return now == lines_.end() || !now->checkRunning;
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
            // Close-on-exec as the socket itself: no program started later holds the line.
            line->watchFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            SetAnswer(*line, true);
            SetAlive(*line, true);
        }
        Wake();
    }

    void Failed(const std::string& path) {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            auto line = Find(path);
            if (line == lines_.end()) {
                return;
            }
            EndUse(*line);
            SetAnswer(*line, false);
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
            EndUse(*line);
            SetAnswer(*line, wasAlive);
        }
        Wake();
    }

private:
    static std::vector<Line>::iterator FindIn(std::vector<Line>& lines, const std::string& key) {
        return std::find_if(lines.begin(), lines.end(),
                            [&key](const Line& line) { return line.key == key; });
    }

    std::vector<Line>::iterator Find(const std::string& path) {
        RemoteAddress address;
        if (!ParseRemoteAddress(path, address)) {
            return lines_.end();
        }
        return FindIn(lines_, AddressKey(address));
    }

    // Hands a descriptor to the thread instead of closing it here. The thread may be polling it,
    // and a closed number could be given to another file at once, so events would be credited to
    // the wrong line.
    void Retire(int& fd) {
        if (fd >= 0) {
            retired_.push_back(fd);
            fd = -1;
        }
    }

    // The port of the line is no longer open: its connection is not watched any more, and a
    // check, should the line need one, waits a whole interval.
    void EndUse(Line& line) {
        Retire(line.watchFd);
        line.inUse = false;
        line.alive = false;
        line.due = MonotonicNs() + kRemoteCheckIntervalMs * kNsPerMs;
    }

    void Wake() {
        const uint64_t one = 1;
        // The result can be ignored: the write would fail on a full counter, and then the eventfd
        // is readable anyway.
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    }

    void Announce() {
        ++generation_;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(eventFd_, &one, sizeof one);
    }

    // A line that answered is not checked again; one that did not is, when it is due.
    void SetAnswer(Line& line, bool present) {
        const bool before = line.present;
        line.present = present;
        line.answered = true;
        line.checking = !present;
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

    // On a thread of its own: a slow name or server holds up only its own line.
    void StartCheck(Line& line) {
        line.checkRunning = true;
        line.due = MonotonicNs() + kRemoteCheckIntervalMs * kNsPerMs;
        const bool started = RunDetached([this, key = line.key, address = line.address] {
            const ConnectResult connected =
                ConnectWithin(address, MonotonicNs() + kRemoteCheckLimitMs * kNsPerMs);
            if (connected.fd >= 0) {
                close(connected.fd);
            }
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                auto checked = FindIn(lines_, key);
                if (checked != lines_.end()) {
                    checked->checkRunning = false;
                    // The line taken into use meanwhile answers through its own connection.
                    if (!checked->inUse) {
                        SetAnswer(*checked, connected.fd >= 0);
                    }
                }
                changed_.notify_all();
            }
            Wake();
        });
        // Without a thread the line is checked again when it is next due.
        line.checkRunning = started;
    }

    void Run() {
        std::vector<pollfd> fds;
        std::vector<std::string> polled; // the line of each entry after the first
        for (;;) {
            int timeout = -1; // nothing due: sleep until woken
            fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
            polled.clear();
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                for (const int fd : retired_) {
                    close(fd);
                }
                retired_.clear();
                const int64_t now = MonotonicNs();
                int64_t wakeAt = INT64_MAX;
                for (Line& line : lines_) {
                    if (line.inUse) {
                        if (line.watchFd >= 0 && line.alive) {
                            fds.push_back(pollfd{line.watchFd, POLLRDHUP, 0});
                            polled.push_back(line.key);
                        }
                        continue;
                    }
                    if (!line.checking || line.checkRunning) {
                        continue;
                    }
                    if (now >= line.due) {
                        StartCheck(line);
                    }
                    wakeAt = std::min(wakeAt, line.due);
                }
                if (wakeAt != INT64_MAX) {
                    const int64_t left = wakeAt - now;
                    timeout = left <= 0 ? 0 : static_cast<int>((left + kNsPerMs - 1) / kNsPerMs);
                }
            }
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
                auto line = FindIn(lines_, polled[i - 1]);
                if (line != lines_.end() && line->watchFd == fds[i].fd && line->inUse) {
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
    int eventFd_;
    int wakeFd_;
    std::thread thread_;
};

// Lives to the end of the process: the port session's last close, from a static destructor,
// still reports to it, and its threads may be waiting at exit.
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

bool CheckRemoteLines(int limitMs) {
    return Checker().CheckNow(limitMs);
}

uint64_t RemotePresenceGeneration() {
    return Checker().Generation();
}

int RemotePresenceEventFd() {
    return Checker().EventFd();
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

void NoteRemoteFailed(const std::string& path) {
    Checker().Failed(path);
}

void NoteRemoteReleased(const std::string& path) {
    Checker().Released(path);
}
