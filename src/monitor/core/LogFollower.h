// An exchange log read at once and then followed as it grows: inotify on the file and on its
// folder tells when to read on, so a monitor that waits for the next line sleeps. A last line
// without its line feed (a writer still writing) waits for its end; a file cut short or put in
// place of the old one (log rotation) is read again from its start.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

class LogFollower {
public:
    LogFollower() = default;
    ~LogFollower();
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Opens the file and starts watching it. False with a one-line reason (the system's) when it
    // cannot be read.
    bool Open(const std::string& path, std::string& error);
    void Close();
    const std::string& path() const { return path_; }
    // The descriptor that becomes readable when the file (or its folder) changed; -1 when closed.
    int WatchFd() const { return inotifyFd_; }
    // Bytes of the file read so far.
    off_t offset() const { return offset_; }

    enum class Step {
        Done,      // everything written so far was read
        More,      // maxBytes were read and more is there: call again
        Restarted, // the file was cut short or replaced: nothing was read; the next call reads
                   // from its start
        Failed,    // the file cannot be read any more (error says why)
    };
    // Takes the pending change notices and reads up to maxBytes, handing each complete line
    // (without its line feed) to the sink.
    Step ReadNew(const std::function<void(std::string_view)>& sink, std::size_t maxBytes,
                 std::string& error);

private:
    bool Reopen(std::string& error);
    void DrainNotices();

    std::string path_;
    int fd_ = -1;
    int inotifyFd_ = -1;
    int fileWatch_ = -1;
    int folderWatch_ = -1;
    off_t offset_ = 0;
    ino_t inode_ = 0;
    dev_t device_ = 0;
    std::string pending_; // the torn last line
};
