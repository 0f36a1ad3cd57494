// What the port session and every port back-end (termios in posix/, network lines in net/)
// share: the line parameters, the time-outs, how a read ended, and the results of the steps
// that can fail for a system reason. Standard C++ only; posix/ and net/ include this header and
// PortBackend.h / ReadRules.h, never each other nor PortSession.h.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int kNoPortHandle = -1;

// The five time-outs of an open port, in milliseconds (Windows COMMTIMEOUTS semantics).
struct PortTimeouts {
    int readInterval = 0;
    int readTotalMultiplier = 0;
    int readTotalConstant = 0;
    int writeTotalMultiplier = 0;
    int writeTotalConstant = 0;

    bool operator==(const PortTimeouts&) const = default;
};

// The four line parameters chosen from the settings texts.
enum class PortParity { None, Odd, Even };
enum class PortStopBits { One, OneAndHalf, Two };
struct LineParameters {
    int baudRate = 9600;
    int dataBits = 8;
    PortParity parity = PortParity::None;
    PortStopBits stopBits = PortStopBits::One;

    bool operator==(const LineParameters&) const = default;
};

// Results of a read.
inline constexpr int kPortReadOk = 0;        // ended by full buffer, interval or total
inline constexpr int kPortReadFailed = -1;   // no port, device vanished, I/O error
inline constexpr int kPortReadCancelled = 1; // the read was cancelled, or its port closed

// How a read ended: the first gap after data, the stop bytes, a full buffer, the total time-out.
enum ReadEnd : int { ReadEndGap = 0, ReadEndStop = 1, ReadEndFull = 2, ReadEndTotal = 3 };
struct ReadDetail {
    std::string_view stopAt; // in: the read also ends once these bytes have arrived (empty: no)
    int end = ReadEndTotal;  // out: a ReadEnd value (kPortReadOk only)
    int64_t lastByteNs = 0;  // out: CLOCK_MONOTONIC time of the last byte read; 0 when none
};

// A step that can fail for a system reason: whether it worked and, when it did not, the errno
// of the step that failed (ETIMEDOUT for a time limit, ECANCELED for a cancel or a close, 0
// for a refusal that has no system cause).
struct PortResult {
    bool ok = false;
    int error = 0;
};

// A write works only when every byte went out in time. written counts the bytes that did; the
// rest of a write cut short is dropped, never left queued for a later write.
struct PortWriteResult {
    bool ok = false;
    int error = 0;
    int written = 0;
};

// How setting the line state went.
enum class LineState {
    Set,
    Unreadable, // the state could not be read, or the server never answered
    Refused,    // the state or the rate was not taken
    Unusable,   // the state was set, and the port is no longer usable
};

// CLOCK_MONOTONIC in nanoseconds: the clock of the read deadlines and of the exchange times.
int64_t MonotonicNs();
inline constexpr int64_t kNsPerMs = 1000000;
