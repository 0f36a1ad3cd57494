// Test helpers of the serial layer: a fresh temporary folder, a raw pty pair the test drives
// itself, and devsim run as a child process.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace serialtest {

inline std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexal-serial-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

// A temporary folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder() : path_(MakeTempFolder()) {}
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A pseudo-terminal whose master side the test writes and reads; the slave is what the code
// under test opens (through the path or a link to it).
class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            std::abort();
        }
        slavePath_ = ptsname(master_);
        // Raw, so the test sees exactly the bytes written, before the code under test opens it.
        const int slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios state{};
        tcgetattr(slave, &state);
        cfmakeraw(&state);
        tcsetattr(slave, TCSANOW, &state);
        close(slave);
    }
    ~PtyPair() { hangUp(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    void send(const std::string& bytes) const {
        [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
    }
    // What arrived at the master within timeoutMs after the last byte.
    std::string receive(int timeoutMs = 300) const {
        std::string bytes;
        for (;;) {
            pollfd in{master_, POLLIN, 0};
            if (poll(&in, 1, timeoutMs) <= 0 || (in.revents & POLLIN) == 0) {
                return bytes;
            }
            char chunk[4096];
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0) {
                return bytes;
            }
            bytes.append(chunk, static_cast<size_t>(n));
        }
    }
    // Closes the master: to the slave's holder, the device vanished.
    void hangUp() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

// devsim as a child process; started in the constructor, ended with SIGTERM in the destructor.
class Devsim {
public:
    explicit Devsim(std::vector<std::string> args) {
        std::vector<std::string> argv{DEVSIM_PATH, "--quiet"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& arg : argv) {
            raw.push_back(arg.data());
        }
        raw.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&pid_, DEVSIM_PATH, &actions, nullptr, raw.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        readyLine_ = ReadLine(out[0], 10000);
        close(out[0]);
    }
    ~Devsim() { stop(); }
    Devsim(const Devsim&) = delete;
    Devsim& operator=(const Devsim&) = delete;

    // "READY <link> <slave> <COMn or ->", empty when devsim did not come up.
    const std::string& readyLine() const { return readyLine_; }
    bool ready() const { return readyLine_.rfind("READY ", 0) == 0; }
    std::string comName() const { return readyLine_.substr(readyLine_.rfind(' ') + 1); }
    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int stop() {
        if (pid_ <= 0) {
            return status_;
        }
        kill(pid_, SIGTERM);
        return wait();
    }
    // Waits for devsim to end on its own (vanish).
    int wait() {
        if (pid_ <= 0) {
            return status_;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    static std::string ReadLine(int fd, int timeoutMs) {
        std::string line;
        const int64_t end = NowMs() + timeoutMs;
        while (NowMs() < end) {
            pollfd in{fd, POLLIN, 0};
            if (poll(&in, 1, static_cast<int>(end - NowMs())) <= 0) {
                break;
            }
            char c;
            if (read(fd, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    std::string readyLine_;
};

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
