#include "TerminalTestHelpers.h"

#include "ProcessStateReset.h"

#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/TerminalGlobals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr int kDeviceComNumber = 7;
constexpr int kReadyWaitMs = 10000;
} // namespace

SettingsRecord TestSettings(std::string_view delimiter, std::string_view comBuf,
                            std::string_view baud) {
    SettingsRecord s{
        .AUTO_CLR = "OFF",
        .COM_PORT = "NONE",
        .PORT_SPEED = "HIGH",
        .R_TIMEOUT = "ON",
        .CHK_CMD = "id",
        .INPUT_MAX = "N",
        .START_DISP = "ON",
        .DELIMITER = std::string(delimiter),
        .BK_COLOR = "NAVY",
        .COM_BITS = "8",
        .COM_BPS = std::string(baud),
        .COM_BUF = std::string(comBuf),
        .COM_PARITY = "None",
        .COM_STOP = "1",
        .ENBL_NULL = "OFF",
        .FUNC_KEY = "ON",
        .LINE_NUM = "OFF",
        .MAIN_POS = "TL",
        .MEM = {"function-1", "function-2", "function-3", "function-4", "function-5", "function-6",
                "function-7", "function-8", "function-9", "function-10"},
    };
    return s;
}

void ResetTerminalGlobals() {
    ResetProcessState(TestSettings());
}

bool DevsimDevice::available() {
#ifdef VEXAL_DEVSIM_PATH
    return true;
#else
    return false;
#endif
}

bool DevsimDevice::start(std::string_view delimiter, const std::vector<std::string>& options) {
#ifndef VEXAL_DEVSIM_PATH
    (void)delimiter;
    (void)options;
    error_ = "built without devsim";
    return false;
#else
    char pattern[] = "/tmp/vexal-terminal-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = "mkdtemp failed";
        return false;
    }
    folder_ = pattern;
    link_ = folder_ + "/ttyV";
    table_ = folder_ + "/ports.conf";

    std::vector<std::string> args = {VEXAL_DEVSIM_PATH,
                                     "--link",
                                     link_,
                                     "--table",
                                     table_,
                                     "--com",
                                     std::to_string(kDeviceComNumber),
                                     "--delimiter",
                                     std::string(delimiter),
                                     "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        error_ = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        pid_ = -1;
        error_ = "cannot start devsim";
        return false;
    }

    // Wait for "READY ..." on its standard output.
    std::string line;
    const auto begin = std::chrono::steady_clock::now();
    while (line.find('\n') == std::string::npos) {
        const int left = kReadyWaitMs - static_cast<int>(SecondsSince(begin) * 1000);
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) {
            break;
        }
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("READY ", 0) != 0) {
        error_ = "devsim did not report READY: " + line;
        stop();
        return false;
    }
    return true;
#endif
}

bool DevsimDevice::open(PortSession& session, SettingsRecord& settings) {
    PortRoots.portTablePath = table_;
    settings.COM_PORT = "COM" + std::to_string(kDeviceComNumber);
    if (!OpenPort(settings, session)) {
        error_ = "OpenPort failed";
        return false;
    }
    session.connected = true;
    session_ = &session;
    return true;
}

bool DevsimDevice::exited() {
    if (pid_ <= 0) {
        return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
    }
    return false;
}

void DevsimDevice::stop() {
    if (session_ != nullptr) {
        ClosePort(*session_);
        session_->connected = false;
        session_ = nullptr;
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        folder_.clear();
    }
}

DevsimDevice::~DevsimDevice() {
    stop();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ProcessCpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}
