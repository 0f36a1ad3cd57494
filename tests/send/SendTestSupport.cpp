/*
 * Runs a program as a child process with its three standard streams on pipes, and looks at what it
 * leaves behind in folders and open descriptors. A run begins with start, may then exchange text
 * through writeInput and readOutputUntil, and ends in wait, which collects the rest of the output
 * and the exit status. Descriptors and the process id are set to -1 once released, so cleanup can
 * be repeated. Waiting for output or for the exit is bounded by a guard time, so a hanging program
 * fails a test instead of blocking it.
 */
#include "SendTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace sendtest {

namespace {

// Never negative, because poll takes a negative timeout as "wait for ever". Less than one
// millisecond left already counts as 0.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The pointers lead into the strings of texts, which must stay alive and unchanged until the spawn
// is done. The null pointer at the end is how the spawned program finds the end of the list.
std::vector<char*> ArgvOf(std::vector<std::string>& texts) {
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    return argv;
}

void ReapOrKill(pid_t& pid) {
    // kill with 0 or -1 would signal a whole group of processes, the test itself among them.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGKILL);
    int status = 0;
    // Collects the killed child, so that no zombie stays behind; a signal that interrupts the wait
    // only repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

} // namespace

std::map<std::string, std::string> RunEnvironment(const std::string& home) {
    const std::string runtime = home + "/run";
    std::filesystem::create_directories(runtime);
    // A runtime folder is meant for its owner alone, so other users get no access.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return {{"XDG_CONFIG_HOME", home + "/cfg"}, {"XDG_RUNTIME_DIR", runtime}};
}

ProgramRun::~ProgramRun() {
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
    ReapOrKill(pid_);
}

// Gives the child the environment of the test with the entries of env on top. A false return means
// that no child is running.
bool ProgramRun::start(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, std::string input,
                       bool keepInputOpen) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Split at the first "=", so a value may contain more of them.
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            merged[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : env) {
        merged[name] = value;
    }
    std::vector<std::string> envTexts;
    for (const auto& [name, value] : merged) {
        envTexts.push_back(name + "=" + value);
    }
    std::vector<std::string> argTexts = args;
    std::vector<char*> argv = ArgvOf(argTexts);
    std::vector<char*> envp = ArgvOf(envTexts);

    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child except for the three copies made by dup2,
    // which do not inherit the flag. Otherwise the child would hold the write end of its own input
    // and never see it end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The first argument is used as the path of the program, without a search in PATH, so args
    // must not be empty.
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; while it held the write ends, reading the output would
    // never reach its end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    input_ = std::move(input);
    keepInputOpen_ = keepInputOpen;
    if (rc != 0) {
        // Keeps the destructor from killing by an id that no child of this run has.
        pid_ = -1;
        return false;
    }
    // A write must not block while the child itself waits for its output to be read.
    fcntl(in_, F_SETFL, O_NONBLOCK);
    if (input_.empty() && !keepInputOpen_) {
        CloseFd(in_);
    }
    return true;
}

// Sends text at once, apart from the input given to start. The 30 seconds apply to each wait for
// room in the pipe, not to the whole text.
bool ProgramRun::writeInput(std::string_view text) {
    while (!text.empty() && in_ >= 0) {
        pollfd fd{in_, POLLOUT, 0};
        if (poll(&fd, 1, 30000) <= 0) {
            return false;
        }
        const ssize_t n = write(in_, text.data(), text.size());
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        text.remove_prefix(n > 0 ? static_cast<size_t>(n) : 0);
    }
    return text.empty();
}

void ProgramRun::closeInput() {
    CloseFd(in_);
}

// The output read so far must end with wanted, not merely contain it, so wanted should be
// something after which the program falls silent, such as a prompt. What is read stays in
// outSoFar_ for wait.
bool ProgramRun::readOutputUntil(std::string_view wanted, std::chrono::seconds guard) {
    const auto deadline = Clock::now() + guard;
    while (!std::string_view(outSoFar_).ends_with(wanted)) {
        pollfd fd{out_, POLLIN, 0};
        const int left = RemainingMs(deadline);
        if (out_ < 0 || left == 0 || poll(&fd, 1, left) <= 0) {
            return false;
        }
        char buffer[8192];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            return false;
        }
        outSoFar_.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return true;
}

// Serves all three pipes in one loop: reading one to its end first could leave the child stuck on
// another that is full.
ProgramResult ProgramRun::wait(std::chrono::seconds guard) {
    ProgramResult result;
    result.out = std::move(outSoFar_);
    const auto deadline = Clock::now() + guard;
    size_t written = 0;
    while (out_ >= 0 || err_ >= 0) {
        const bool feeding = in_ >= 0 && written < input_.size();
        // poll skips entries with a negative descriptor, so closed streams and a finished input
        // need no special case.
        pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {feeding ? in_ : -1, POLLOUT, 0}};
        const int left = RemainingMs(deadline);
        if (left == 0 || poll(fds, 3, left) < 0) {
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd >= 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[8192];
                const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (k == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    CloseFd(k == 0 ? out_ : err_);
                }
            }
        }
        if (feeding && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(in_, input_.data() + written, input_.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
            }
            // An input that fails is given up without ending the run. A complete one is closed to
            // show the child its end, unless the caller wanted it kept open.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) ||
                (written == input_.size() && !keepInputOpen_)) {
                CloseFd(in_);
            }
        }
    }
    CloseFd(in_);
    if (pid_ <= 0) {
        return result;
    }
    int status = 0;
    for (;;) {
        // The streams can end before the process does, and waitpid has no timeout, so the exit is
        // polled every 5 ms until the guard runs out.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            result.finished = true;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            break;
        }
        if (RemainingMs(deadline) == 0) {
            ReapOrKill(pid_);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
}

// Maps each path to its content, or to a marker for what is no regular file, so comparing two
// snapshots shows files added, removed or changed.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        std::string content;
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            content = entry.is_directory() ? "<folder>" : "<other>";
        }
        files[entry.path().string()] = content;
    }
    return files;
}

bool WaitUntilProcessHolds(pid_t pid, const std::string& path, std::chrono::seconds guard) {
    std::error_code ec;
    // The links under /proc show resolved paths, so the path is resolved as well before comparing.
    const fs::path target = fs::canonical(path, ec);
    const auto deadline = Clock::now() + guard;
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    while (RemainingMs(deadline) > 0) {
        for (const auto& entry : fs::directory_iterator(fdFolder, ec)) {
            std::error_code linkError;
            if (fs::read_symlink(entry.path(), linkError) == target) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace sendtest
