// Test helpers of the serial layer: the shared temporary folder, pty pair and devsim launcher,
// and a millisecond clock for the time-out checks.
#pragma once

#include "DevsimProcess.h"
#include "PtyPair.h"
#include "TempFolder.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace serialtest {

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Checks condition until it holds or timeoutMs has passed (then once more); whether it held. The
// limit only keeps a broken test from hanging: it is never what a test measures.
inline bool WaitFor(const std::function<bool()>& condition, int64_t timeoutMs = 30000) {
    const int64_t start = NowMs();
    while (!condition()) {
        if (NowMs() - start > timeoutMs) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The bytes waiting to be read on fd; -1 when the descriptor cannot tell.
inline int PendingInput(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// The calling thread's kernel id, for ThreadIsSleeping.
inline pid_t CurrentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Whether the thread tid of this process is asleep in the kernel (state S), as a read is while
// it waits in poll.
inline bool ThreadIsSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command name, which is in parentheses and may hold spaces.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Runs work in a child process as a user without root's rights (nobody, when the test runs as
// root, since root passes every permission check), with its standard error going to the
// returned text after what work returned. Empty when the child could not drop its rights.
// Folders work reads must be open to other users.
inline std::optional<std::string> RunUnprivileged(const std::function<std::string()>& work) {
    int out[2];
    if (pipe(out) != 0) {
        return std::nullopt;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        return std::nullopt;
    }
    if (pid == 0) {
        close(out[0]);
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                               setuid(kNobody) != 0 || geteuid() == 0)) {
            _exit(3);
        }
        char errPattern[] = "/tmp/vexal-stderr-XXXXXX";
        const int err = mkstemp(errPattern);
        unlink(errPattern);
        dup2(err, STDERR_FILENO);
        std::string text = work();
        std::fflush(stderr);
        lseek(err, 0, SEEK_SET);
        char chunk[4096];
        ssize_t n;
        while ((n = read(err, chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<size_t>(n));
        }
        [[maybe_unused]] const ssize_t w = write(out[1], text.data(), text.size());
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

} // namespace serialtest
