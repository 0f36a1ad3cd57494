// What the vexal-send tests share: a temporary folder, the program run as a subprocess, and
// devsim on a pty.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// In a namespace of their own, so they never clash with the shared test helpers of other folders.
namespace sendtest {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// devsim while the object lives; the destructor ends it with SIGTERM and waits for it.
struct DevsimRun {
    pid_t pid = -1;
    std::string slavePath; // the pty slave its link points at
    DevsimRun() = default;
    DevsimRun(const DevsimRun&) = delete;
    DevsimRun& operator=(const DevsimRun&) = delete;
    ~DevsimRun();
};

// The one place the send tests start devsim: on a pty published at link, entered as COMcom in
// the port table at table, answering with delimiter; waits for its READY line.
bool StartDevsim(const std::string& link, const std::string& table, int com,
                 std::string_view delimiter, DevsimRun& run, std::string& error);

struct ProgramResult {
    bool finished = false; // ended by itself (not killed by the test's guard)
    int exitCode = -1;     // when it exited
    int signal = 0;        // when a signal ended it
    std::string out;
    std::string err;
};

// A program running with its standard input, output and error on pipes.
class ProgramRun {
public:
    ProgramRun() = default;
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // env: variables set (or replaced) on top of this process's environment. Standard input
    // ends after input unless keepInputOpen (then it stays open until wait() returns).
    bool start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               std::string input, bool keepInputOpen = false);
    pid_t pid() const { return pid_; }
    // Feeds the input, collects the output and waits for the end; a program still running after
    // guard is killed (finished false).
    ProgramResult wait(std::chrono::seconds guard = std::chrono::seconds(60));

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string input_;
    bool keepInputOpen_ = false;
};

// Every file under folder with its content, to tell that nothing was written.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

// Waits (at most guard) until process pid holds a descriptor of the file at path.
bool WaitUntilProcessHolds(pid_t pid, const std::string& path,
                           std::chrono::seconds guard = std::chrono::seconds(30));

} // namespace sendtest
