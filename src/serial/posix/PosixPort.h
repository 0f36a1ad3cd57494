// The termios side of a port: open with exclusive use, raw line state, the Windows read and
// write time-out rules on poll(), purge, close, and the wake-up descriptor of a read.
#pragma once

#include "serial/PortSession.h"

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

// The eventfd that wakes a read; -1 when none could be made.
int PosixCreateWakeup();
void PosixCloseWakeup(int wakeFd);
void PosixSignalWakeup(int wakeFd);
void PosixClearWakeup(int wakeFd);

// Where a read under the Windows rules takes its bytes once its descriptor is readable: the
// device itself, or a network line that strips its protocol out of the stream.
class ReadSource {
public:
    virtual ~ReadSource() = default;
    // As read(2) on fd: bytes stored, 0 at the end of the stream, -1 with errno (EAGAIN when
    // nothing for the reader came, for example only protocol bytes).
    virtual ssize_t Read(int fd, char* buffer, size_t size) = 0;
    // Bytes received earlier and kept, taken without waiting.
    virtual bool HasHeld() const { return false; }
};

// The read of the Windows rules (see ReadPort) on fd through source, woken by wakeFd. Sets
// vanished when the device or the connection is gone. With a detail, the read also ends at its
// stop bytes and reports how it ended (ReadPortDetailed).
int ReadWithRules(int fd, int wakeFd, const PortTimeouts& timeouts, char* buffer, int size,
                  int& received, bool& vanished, ReadSource& source, ReadDetail* detail);
// The read of the Windows rules (see ReadPort). Sets vanished when the device is gone. With a
// detail, the read also ends at its stop bytes and reports how it ended (ReadPortDetailed).
int PosixReadPort(int fd, int wakeFd, const PortTimeouts& timeouts, char* buffer, int size,
                  int& received, bool& vanished, ReadDetail* detail = nullptr);
// Writes all of data within multiplier x size + constant ms. The number written goes to
// written; false when nothing could be written or the device is gone (vanished set).
bool PosixWritePort(int fd, const PortTimeouts& timeouts, const char* data, int size, int& written,
                    bool& vanished);
bool PosixPurgePort(int fd);
