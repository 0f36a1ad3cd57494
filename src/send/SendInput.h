// Commands from standard input and output that is never lost to an interrupted write.
#pragma once

#include <string>
#include <string_view>

// Reads lines from a descriptor with read(2), so a signal that interrupts the wait is seen at
// once (no restart, no stdio buffer).
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    enum class Result { Line, End, Interrupted, Failed };
    // The next line without its line feed (and without a CR before it, as a CR LF file has).
    // A last line without a line feed still counts. Interrupted: a signal came while waiting;
    // what was read so far is kept for the next call.
    Result Next(std::string& line);

private:
    int fd_;
    std::string pending_;
    bool ended_ = false;
};

// Writes all of data, resuming after interrupted or partial writes. False when the descriptor
// refuses (a closed pipe, a full disk).
bool WriteAll(int fd, std::string_view data);
