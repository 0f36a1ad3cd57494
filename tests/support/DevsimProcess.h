// devsim, the simulated device, as a child process of the test: started with the test's
// arguments, waited for until it reports "READY <link> <slave> <COMn or ->" on its standard
// output, and ended with SIGTERM (at the latest when the object goes).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class DevsimProcess {
public:
    DevsimProcess() = default;
    // Starts at once; see ready() and error().
    explicit DevsimProcess(const std::vector<std::string>& args) { start(args); }
    ~DevsimProcess() { stop(); }
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // Whether the test program was built with devsim.
    static bool available();
    // Where devsim is; empty when the test program was built without it.
    static std::string program();
    // Runs "devsim --quiet args..." and waits for its READY line. False with error() when devsim
    // cannot start or does not report READY (it is then stopped again).
    bool start(const std::vector<std::string>& args);

    bool ready() const { return readyLine_.rfind("READY ", 0) == 0; }
    // The READY line without its line feed; empty when devsim did not come up.
    const std::string& readyLine() const { return readyLine_; }
    // The last word of the READY line: the COM name devsim entered, or "-".
    std::string comName() const { return readyLine_.substr(readyLine_.rfind(' ') + 1); }
    const std::string& error() const { return error_; }

    // Whether devsim still runs (it may end by itself, for example after vanishing).
    bool running() const;
    // Sends SIGTERM and waits; returns the exit status (-1 when it did not exit normally, or had
    // to be killed because it did not end on SIGTERM: error() then says so).
    int stop();
    // Waits for devsim to end by itself; returns the exit status as stop() does.
    int wait();

private:
    mutable pid_t pid_ = -1;
    mutable int status_ = -1;
    std::string readyLine_;
    std::string error_;
};
