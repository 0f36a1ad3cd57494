// The termios back-end of a port: open with exclusive use, raw line state, the read and write
// rules of serial/ReadRules.h on the device, purge, close.
#pragma once

#include "serial/PortBackend.h"
#include "serial/PortTypes.h"

#include <string>
#include <sys/types.h>
#include <termios.h>

// Opens a serial device for exclusive use: O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, then
// flock(LOCK_EX | LOCK_NB) (a port another program holds fails), then TIOCEXCL. Returns the
// descriptor or -1; then `error`, when given, holds the errno of the step that failed (EACCES,
// EBUSY, EWOULDBLOCK for a port another program holds, ...).
int PosixOpenPort(const std::string& devicePath, int* error = nullptr);
// Undoes TIOCEXCL and closes; the flock goes with the descriptor. False when close failed.
bool PosixClosePort(int fd);

// The Bxxx constant of a rate, or 0 for a rate without one (set through termios2).
speed_t StandardSpeedOf(int baudRate);
// Turns a line state as the driver reported it into ours: raw input and output, CLOCAL | CREAD,
// VMIN = VTIME = 0, software flow control off, the data bits, parity and stop bits of params,
// and the speed when it has a Bxxx constant. Hardware flow control and the control characters
// stay as they were.
void BuildLineTermios(termios& state, const LineParameters& params);
// Writes the line state of params onto fd (state: what tcgetattr reported), sets a rate without
// a Bxxx constant through termios2, and reads the rate back. False when the driver refused the
// state or the rate read back is off by more than 3 %.
bool PosixApplyLineState(int fd, termios state, const LineParameters& params);
// Results of PosixConfigurePort.
inline constexpr int kLineStateSet = 0;
inline constexpr int kLineStateUnreadable = 1; // tcgetattr failed
inline constexpr int kLineStateRefused = 2;    // the state or the rate was not taken
// Reads the line state the driver reports and applies params to it (PosixApplyLineState).
int PosixConfigurePort(int fd, const LineParameters& params);
// Whether fd is still an open descriptor.
bool PosixPortUsable(int fd);
// The output rate the driver reports, in bits per second; -1 on failure.
int PosixReadRate(int fd);
// The input rate the driver reports, in bits per second; -1 on failure.
int PosixReadInputRate(int fd);

// The read of the rules (serial/ReadRules.h) on a device, woken by wakeFd (-1: none). Sets
// vanished when the device is gone. With a detail, the read also ends at its stop bytes and
// reports how it ended.
int PosixReadPort(int fd, int wakeFd, const PortTimeouts& timeouts, char* buffer, int size,
                  int& received, bool& vanished, ReadDetail* detail = nullptr);
// Writes all of data within multiplier x size + constant ms, a wait for room ended early by
// wakeFd. Fails when not every byte went out (ETIMEDOUT, ECANCELED) or the device is gone
// (vanished set).
PortWriteResult PosixWritePort(int fd, int wakeFd, const PortTimeouts& timeouts, const char* data,
                               int size, bool& vanished);

// A device as a port back-end.
class PosixPort final : public PortBackend {
public:
    PosixPort() = default;
    ~PosixPort() override;

private:
    // A refused open for permission also tells, on standard error, which group to join.
    PortResult OpenLine(const std::string& path) override;
    LineState ConfigureLine(const LineParameters& params) override;
    int ReadLine(const PortTimeouts& timeouts, char* buffer, int size, int& received,
                 bool& vanished, ReadDetail* detail) override;
    PortWriteResult WriteLine(const PortTimeouts& timeouts, const char* data, int size,
                              bool& vanished) override;
    PortResult PurgeLine(bool& vanished) override;
    PortResult CloseLine() override;
    int LineDescriptor() const override { return fd_; }

    int fd_ = -1;
};
