// What the vexal-send tests share beyond the common test support (TempFolder, DevsimProcess):
// the program run as a subprocess with its standard streams on pipes, and looks at folders and
// processes.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// In a namespace of their own, so they never clash with the shared test helpers of other folders.
namespace sendtest {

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
    // While it runs (keepInputOpen, nothing else given as input): writes text to its standard
    // input, or reads its standard output until what was read ends with wanted (at most guard).
    // What was read is also in wait()'s out.
    bool writeInput(std::string_view text);
    void closeInput();
    bool readOutputUntil(std::string_view wanted,
                         std::chrono::seconds guard = std::chrono::seconds(30));

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string input_;
    bool keepInputOpen_ = false;
    std::string outSoFar_;
};

// The environment of a run kept in home: its configuration home home/cfg and a runtime folder of
// its own, home/run (made 0700), so that no Vexal running on the machine serves it.
std::map<std::string, std::string> RunEnvironment(const std::string& home);

// Every file under folder with its content, to tell that nothing was written.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

// Waits (at most guard) until process pid holds a descriptor of the file at path.
bool WaitUntilProcessHolds(pid_t pid, const std::string& path,
                           std::chrono::seconds guard = std::chrono::seconds(30));

} // namespace sendtest
