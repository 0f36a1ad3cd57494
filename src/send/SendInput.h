// Commands from standard input and output that is never lost to an interrupted write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest line LineReader hands out, in bytes. A longer one can never be sent (a frame has
// at most 1023 bytes, and a character takes at most four bytes of UTF-8), so it is not kept.
inline constexpr std::size_t kMaxInputLineBytes = 4 * 1023;

// Reads lines from a descriptor with read(2), so a signal that interrupts the wait is seen at
// once (no restart, no stdio buffer).
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    enum class Result { Line, End, Interrupted, Failed, TooLong };
    // The next line without its line feed (and without a CR before it, as a CR LF file has).
    // A last line without a line feed still counts. Interrupted: a signal came while waiting;
    // what was read so far is kept for the next call. TooLong: a line of more than
    // kMaxInputLineBytes, reported as soon as it has grown past them; the rest of it is skipped
    // by the next call, so memory stays bounded whatever the input.
    Result Next(std::string& line);
    // True when Next has a line (or the end) without reading.
    bool HasLine() const { return ended_ || pending_.find('\n') != std::string::npos; }

private:
    int fd_;
    std::string pending_;
    bool ended_ = false;
    bool skipping_ = false; // inside a line that was too long, up to its line feed
};

// Writes all of data, resuming after interrupted or partial writes. False when the descriptor
// refuses (a closed pipe, a full disk).
bool WriteAll(int fd, std::string_view data);
