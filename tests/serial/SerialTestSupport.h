// Test helpers of the serial layer: the shared temporary folder, pty pair and devsim launcher,
// and a millisecond clock for the time-out checks.
#pragma once

#include "DevsimProcess.h"
#include "PtyPair.h"
#include "TempFolder.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace serialtest {

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
