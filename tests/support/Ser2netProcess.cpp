/*
 * Starts ser2net with a generated configuration and finds the port it listens on by matching the
 * child's socket inodes against the kernel's TCP table. start() stores its arguments and the port
 * found, and restart() passes them in again. The two small servers at the end share LoopbackSocket
 * and differ only in whether the socket listens.
 */
#include "Ser2netProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSer2netPath = "/usr/sbin/ser2net";
// How long ser2net may take to come up before the start is given up (a condition is waited
// for; this only bounds a broken start).
constexpr int kStartLimitMs = 10000;
constexpr int kPollStepMs = 5;

#ifdef VEXAL_UART_PRELOAD_PATH
constexpr const char* kPreloadPath = VEXAL_UART_PRELOAD_PATH;
#else
constexpr const char* kPreloadPath = "";
#endif

// The inodes of the sockets the process holds.
std::set<std::string> SocketInodes(pid_t pid) {
    std::set<std::string> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return inodes;
    }
    char target[256];
    while (const dirent* entry = readdir(dir)) {
        // readlinkat adds no terminator, so the returned count sets the length. Entries that are
        // not links, such as "." and "..", fail here and are skipped.
        const ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        const std::string link(target, static_cast<size_t>(n));
        if (link.rfind("socket:[", 0) == 0) {
            // For "socket:[12345]", 14 characters long, this takes 14 - 9 = 5 characters from
            // offset 8: "12345".
            inodes.insert(link.substr(8, link.size() - 9));
        }
    }
    closedir(dir);
    return inodes;
}

// The local port of a listening socket of the process (/proc/net/tcp), 0 while there is none.
int ListeningPort(pid_t pid) {
    const std::set<std::string> inodes = SocketInodes(pid);
    if (inodes.empty()) {
        return 0;
    }
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        // State 0A is LISTEN. The table covers the whole network namespace, so the inode check is
        // what ties a row to this process.
        if (state == "0A" && inodes.count(inode) != 0) {
            // The port follows the colon in hexadecimal: "0100007F:1F90" gives 1F90, which is
            // 8080.
            return static_cast<int>(
                std::strtol(local.substr(local.find(':') + 1).c_str(), nullptr, 16));
        }
    }
    return 0;
}

std::string Configuration(const std::string& device, Ser2netProcess::Mode mode, int port,
                          const std::vector<std::string>& options) {
    std::string extra;
    for (const std::string& option : options) {
        extra += "    " + option + "\n";
    }
    const std::string protocol =
        mode == Ser2netProcess::Mode::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    return "%YAML 1.1\n---\nconnection: &line\n  accepter: " + protocol + ",127.0.0.1," +
           std::to_string(port) + "\n  connector: serialdev," + device +
           ",9600n81,local\n  options:\n    kickolduser: false\n" + extra;
}

} // namespace

bool Ser2netProcess::available() {
    return access(kSer2netPath, X_OK) == 0 && kPreloadPath[0] != '\0';
}

std::string Ser2netProcess::url() const {
    return std::string(mode_ == Mode::Rfc2217 ? "rfc2217://" : "tcp://") +
           "127.0.0.1:" + std::to_string(port_);
}

bool Ser2netProcess::start(const std::string& folder, const std::string& devicePath, Mode mode,
                           int port) {
    // A child from an earlier start must be gone first, or it would still hold the port that a
    // restart asks for.
    stop();
    folder_ = folder;
    device_ = devicePath;
    mode_ = mode;
    error_.clear();
    const std::string config = folder + "/ser2net.yaml";
    {
        // The enclosing block closes the stream before the fork, so the text is written out by the
        // time ser2net reads it.
        std::ofstream out(config, std::ios::trunc);
        out << Configuration(devicePath, mode, port, options_);
        if (!out) {
            error_ = "cannot write " + config;
            return false;
        }
    }
    const std::string pidFile = folder + "/ser2net.pid";
    const std::string log = folder + "/ser2net.log";
    pid_ = fork();
    if (pid_ < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        // The descriptor itself closes at exec, but the copies made by dup2 do not inherit that
        // flag and stay open as ser2net's output.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        // Set in the child only, so the test process keeps its own environment.
        setenv("LD_PRELOAD", kPreloadPath, 1);
        // -n: stay in the foreground; -u: no UUCP lock files outside the test's folder.
        execl(kSer2netPath, "ser2net", "-n", "-u", "-P", pidFile.c_str(), "-c", config.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the test, and the parent then sees a child that ended at start.
        _exit(127);
    }
    for (int waited = 0; waited < kStartLimitMs; waited += kPollStepMs) {
        if (!running()) {
            error_ = "ser2net ended at start; see " + log;
            return false;
        }
        const int listening = ListeningPort(pid_);
        if (listening != 0) {
            // With port 0 the number is known only now; storing it is what lets restart() ask for
            // the same port.
            port_ = listening;
            return true;
        }
        // A poll without descriptors is a plain 5 ms sleep, so the limit allows 10000 / 5 = 2000
        // rounds.
        poll(nullptr, 0, kPollStepMs);
    }
    error_ = "ser2net did not listen; see " + log;
    stop();
    return false;
}

bool Ser2netProcess::restart() {
    return start(folder_, device_, mode_, port_);
}

void Ser2netProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait; it is repeated so that the child is collected before pid_
    // is forgotten.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool Ser2netProcess::running() const {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    // WNOHANG makes waitpid return 0 at once while the child still runs.
    return waitpid(pid_, &status, WNOHANG) == 0;
}

int LoopbackSocket(int& port, int backlog) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so the kernel picks a free one, which getsockname reads
    // back below.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (backlog >= 0) {
        listen(fd, backlog);
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

RefusingPort::RefusingPort() {
    // The default backlog of -1 skips listen(), which is why connects are refused.
    fd_ = LoopbackSocket(port_);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// The kernel completes connections into the backlog; nobody ever answers them.
SilentServer::SilentServer() {
    fd_ = LoopbackSocket(port_, 16);
}

bool SilentServer::Connected() const {
    pollfd pending{fd_, POLLIN, 0};
    // A listening socket polls as readable while a connection waits. Nothing here calls accept(),
    // so the connection stays in the queue.
    return poll(&pending, 1, 0) == 1;
}

SilentServer::~SilentServer() {
    if (fd_ >= 0) {
        close(fd_);
    }
}
