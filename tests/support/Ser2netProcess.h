// ser2net, the port server of the field, as a child process of the test: a configuration of
// the test's own in the test's folder, serving one device on a loopback port the system chose
// (RFC 2217 or raw TCP), with the UART modem-line helper preloaded so that a pty answers as a
// serial port does. Waited for until it listens; ended with SIGTERM (at the latest when the
// object goes). It can be started again on the same port.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class Ser2netProcess {
public:
    enum class Mode { Rfc2217, Raw };

    Ser2netProcess() = default;
    ~Ser2netProcess() { stop(); }
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    // Whether ser2net is installed and the test program was built with the modem-line helper.
    static bool available();
    // Serves devicePath in the given mode, its files in folder; port 0 lets the system choose
    // (the first start), another number is listened on again (a restart). False with error().
    bool start(const std::string& folder, const std::string& devicePath, Mode mode, int port = 0);
    // Further lines under the connection's "options:" (each "name: value"), for the starts
    // that follow; ser2net's defaults without them.
    void setOptions(std::vector<std::string> options) { options_ = std::move(options); }
    // Starts again with the folder, device, mode and port of the last start.
    bool restart();
    // SIGTERM, then waits for the process to end.
    void stop();
    bool running() const;

    int port() const { return port_; }
    // The port-table path of the served line: "rfc2217://127.0.0.1:PORT" or "tcp://...".
    std::string url() const;
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string folder_;
    std::string device_;
    Mode mode_ = Mode::Rfc2217;
    std::string error_;
    std::vector<std::string> options_;
};

// A TCP socket bound to a free port of 127.0.0.1 (its number to port), listening with backlog
// unless that is negative.
int LoopbackSocket(int& port, int backlog = -1);

// A loopback TCP port that refuses every connect: bound but never listening, so no other
// program can take it while the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
// A server that accepts connections on loopback and never says anything: for an RFC 2217 open
// that gets no answer. Accepted connections stay open until the object goes.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }
    // Whether a client has connected since the start (a connection waits in the backlog).
    bool Connected() const;

private:
    int fd_ = -1;
    int port_ = 0;
};
