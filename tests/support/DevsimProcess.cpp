#include "DevsimProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr auto kReadyWait = std::chrono::seconds(10);
constexpr auto kStopWait = std::chrono::seconds(30);

int ExitStatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first line on fd, without its line feed; what came before the deadline or the end.
std::string ReadFirstLine(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kReadyWait;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd in{fd, POLLIN, 0};
        if (left <= 0 || poll(&in, 1, static_cast<int>(left)) <= 0) {
            return line;
        }
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n') {
            return line;
        }
        line += c;
    }
}

} // namespace

bool DevsimProcess::available() {
#ifdef VEXAL_DEVSIM_PATH
    return true;
#else
    return false;
#endif
}

std::string DevsimProcess::program() {
#ifdef VEXAL_DEVSIM_PATH
    return VEXAL_DEVSIM_PATH;
#else
    return {};
#endif
}

bool DevsimProcess::start(const std::vector<std::string>& args) {
    stop();
    readyLine_.clear();
    error_.clear();
#ifndef VEXAL_DEVSIM_PATH
    (void)args;
    error_ = "built without devsim";
    return false;
#else
    std::vector<std::string> argv{VEXAL_DEVSIM_PATH, "--quiet"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    // The device dies with the test: a process group of its own (a signal to the test's group
    // leaves it alone, and it can be stopped as one), killed when the test process ends, and no
    // inherited standard error, so a crashed test never leaves a devsim holding the runner's
    // output open.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A signal blocked in the forking thread would stay blocked in devsim and its SIGTERM
        // would never arrive.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, SIG_DFL);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(out[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) {
            dup2(quiet, STDERR_FILENO);
        }
        execve(raw[0], raw.data(), environ);
        _exit(127);
    }
    const int rc = pid_ < 0 ? errno : 0;
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        pid_ = -1;
        error_ = "cannot start devsim";
        return false;
    }
    readyLine_ = ReadFirstLine(out[0]);
    close(out[0]);
    if (!ready()) {
        error_ = "devsim did not report READY: " + readyLine_;
        stop();
        return false;
    }
    return true;
#endif
}

bool DevsimProcess::running() const {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = ExitStatusOf(status);
        return false;
    }
    return true;
}

int DevsimProcess::stop() {
    if (pid_ <= 0) {
        return status_;
    }
    kill(pid_, SIGTERM);
    // A devsim that does not end on SIGTERM is a fault of its own: it is killed after a while
    // instead of holding the test for ever, and its status (-1) and error() say so.
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!running()) {
            return status_;
        }
        poll(nullptr, 0, 10);
    }
    kill(pid_, SIGKILL);
    wait();
    error_ = "devsim did not end on SIGTERM";
    return status_;
}

int DevsimProcess::wait() {
    if (pid_ <= 0) {
        return status_;
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = ExitStatusOf(status);
    return status_;
}
