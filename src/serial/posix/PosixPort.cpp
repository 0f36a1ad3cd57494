#include "PosixPort.h"

#include "PosixRate.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct RateConstant {
    int rate;
    speed_t constant;
};

// The listed rates that termios names; the others go through termios2.
constexpr std::array<RateConstant, 11> kRateConstants{{
    {110, B110},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
}};

struct DataBitsFlag {
    int bits;
    tcflag_t flag;
};

constexpr std::array<DataBitsFlag, 4> kDataBitsFlags{{
    {5, CS5},
    {6, CS6},
    {7, CS7},
    {8, CS8},
}};

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNoDeadline = INT64_MAX;

timespec SpanOf(int64_t ns) {
    if (ns < 0) {
        ns = 0;
    }
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// A time-out of the Windows rules: multiplier x bytes + constant, none when both are 0.
int64_t TotalDeadline(int64_t start, int multiplier, int constant, int size) {
    if (multiplier <= 0 && constant <= 0) {
        return kNoDeadline;
    }
    const int64_t ms = static_cast<int64_t>(multiplier > 0 ? multiplier : 0) * size +
                       (constant > 0 ? constant : 0);
    return start + ms * kNsPerMs;
}

// Waits on the given descriptors until deadline; returns what ppoll returned (0 at deadline).
int PollUntil(pollfd* fds, int count, int64_t deadline) {
    if (deadline == kNoDeadline) {
        return ppoll(fds, static_cast<nfds_t>(count), nullptr, nullptr);
    }
    const timespec span = SpanOf(deadline - MonotonicNs());
    return ppoll(fds, static_cast<nfds_t>(count), &span, nullptr);
}

} // namespace

int PosixOpenPort(const std::string& devicePath) {
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // flock holds between programs that take it (picocom, tio, a second Vexal), root or not.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    // Keeps out programs that do not flock (root is let through by the kernel).
    ioctl(fd, TIOCEXCL);
    return fd;
}

bool PosixClosePort(int fd) {
    ioctl(fd, TIOCNXCL);
    return close(fd) == 0;
}

speed_t StandardSpeedOf(int baudRate) {
    for (const RateConstant& entry : kRateConstants) {
        if (entry.rate == baudRate) {
            return entry.constant;
        }
    }
    return 0;
}

void BuildLineTermios(termios& state, const LineParameters& params) {
    // Raw input: no CR/NL translation, 8-bit clean, no parity marks, and no software flow
    // control, so DC1/DC3 in a reply reach the log as a Windows port delivers them.
    state.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                            IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
    state.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    state.c_lflag &=
        ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN | XCASE);
    state.c_cflag |= CLOCAL | CREAD;

    state.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    tcflag_t size = CS8;
    for (const DataBitsFlag& entry : kDataBitsFlags) {
        if (entry.bits == params.dataBits) {
            size = entry.flag;
        }
    }
    state.c_cflag |= size;

    state.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    if (params.parity == PortParity::Odd) {
        state.c_cflag |= PARENB | PARODD;
    } else if (params.parity == PortParity::Even) {
        state.c_cflag |= PARENB;
    }

    // A UART sends 1.5 stop bits for CSTOPB with 5 data bits, 2 otherwise.
    state.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    if (params.stopBits != PortStopBits::One) {
        state.c_cflag |= CSTOPB;
    }

    state.c_cc[VMIN] = 0;
    state.c_cc[VTIME] = 0;

    // No input rate of its own: a rate set through termios2 by an earlier open stays in these
    // bits (the driver keeps the line state between opens) and would split the two directions.
    state.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
    const speed_t speed = StandardSpeedOf(params.baudRate);
    if (speed != 0) {
        cfsetispeed(&state, speed);
        cfsetospeed(&state, speed);
    }
}

namespace {

// Unix98 pty slaves (majors 136 to 143) and the old BSD ones (major 3).
bool IsPseudoTerminal(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        return false;
    }
    const unsigned int deviceMajor = major(info.st_rdev);
    return deviceMajor == 3 || (deviceMajor >= 136 && deviceMajor <= 143);
}

// The bits of the character frame, which a pty does not keep.
constexpr tcflag_t kFrameBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// tcsetattr reports EINVAL when the state read back differs from the one asked for in data bits
// or parity. A pty is no UART: it keeps 8 data bits and no parity whatever it is told, and
// nothing on it depends on the frame, so there the state counts as taken when everything else
// reads back as asked. A real port that refuses a frame still fails.
bool PseudoTerminalTookTheRest(int fd, const termios& wanted) {
    termios actual{};
    if (!IsPseudoTerminal(fd) || tcgetattr(fd, &actual) != 0) {
        return false;
    }
    return (actual.c_cflag & ~kFrameBits) == (wanted.c_cflag & ~kFrameBits) &&
           actual.c_iflag == wanted.c_iflag && actual.c_oflag == wanted.c_oflag &&
           actual.c_lflag == wanted.c_lflag && cfgetospeed(&actual) == cfgetospeed(&wanted);
}

} // namespace

bool PosixApplyLineState(int fd, termios state, const LineParameters& params) {
    BuildLineTermios(state, params);
    if (tcsetattr(fd, TCSANOW, &state) != 0 &&
        !(errno == EINVAL && PseudoTerminalTookTheRest(fd, state))) {
        return false;
    }
    if (StandardSpeedOf(params.baudRate) == 0 && !SetCustomRate(fd, params.baudRate)) {
        return false;
    }
    // A driver may round an odd rate to its divisor; more than a UART's tolerance is a refusal.
    const auto near = [&params](int actual) {
        return actual > 0 && std::llabs(static_cast<long long>(actual) - params.baudRate) * 100 <=
                                 static_cast<long long>(params.baudRate) * 3;
    };
    return near(PosixReadRate(fd)) && near(PosixReadInputRate(fd));
}

int PosixConfigurePort(int fd, const LineParameters& params) {
    termios state{};
    if (tcgetattr(fd, &state) != 0) {
        return kLineStateUnreadable;
    }
    return PosixApplyLineState(fd, state, params) ? kLineStateSet : kLineStateRefused;
}

bool PosixPortUsable(int fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) >= 0;
}

int PosixReadRate(int fd) {
    return ReadRateTermios2(fd);
}

int PosixReadInputRate(int fd) {
    return ReadInputRateTermios2(fd);
}

int PosixCreateWakeup() {
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void PosixCloseWakeup(int wakeFd) {
    if (wakeFd >= 0) {
        close(wakeFd);
    }
}

void PosixSignalWakeup(int wakeFd) {
    if (wakeFd < 0) {
        return;
    }
    const uint64_t one = 1;
    // A full counter already wakes every reader, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
}

void PosixClearWakeup(int wakeFd) {
    if (wakeFd < 0) {
        return;
    }
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wakeFd, &count, sizeof count);
}

namespace {

// The device itself: a plain read.
class DeviceSource : public ReadSource {
public:
    ssize_t Read(int fd, char* buffer, size_t size) override { return read(fd, buffer, size); }
};

} // namespace

int PosixReadPort(int fd, int wakeFd, const PortTimeouts& timeouts, char* buffer, int size,
                  int& received, bool& vanished, ReadDetail* detail) {
    DeviceSource device;
    return ReadWithRules(fd, wakeFd, timeouts, buffer, size, received, vanished, device, detail);
}

int ReadWithRules(int fd, int wakeFd, const PortTimeouts& timeouts, char* buffer, int size,
                  int& received, bool& vanished, ReadSource& source, ReadDetail* detail) {
    received = 0;
    ReadDetail unused;
    ReadDetail& how = detail != nullptr ? *detail : unused;
    how.end = ReadEndTotal;
    how.lastByteNs = 0;
    if (fd < 0 || vanished) {
        return kPortReadFailed;
    }
    if (size <= 0) {
        how.end = ReadEndFull;
        return kPortReadOk;
    }
    const std::string_view stopAt = how.stopAt;
    const int64_t totalDeadline = TotalDeadline(MonotonicNs(), timeouts.readTotalMultiplier,
                                                timeouts.readTotalConstant, size);
    int64_t lastByte = 0;
    for (;;) {
        int64_t deadline = totalDeadline;
        bool gapDeadline = false;
        // The read ends on the first gap after data that is longer than the interval.
        if (received > 0 && timeouts.readInterval > 0) {
            const int64_t gapEnd = lastByte + timeouts.readInterval * kNsPerMs;
            if (gapEnd < deadline) {
                deadline = gapEnd;
                gapDeadline = true;
            }
        }
        if (deadline != kNoDeadline && MonotonicNs() >= deadline) {
            how.end = gapDeadline ? ReadEndGap : ReadEndTotal;
            return kPortReadOk;
        }
        // Bytes the source already holds are taken without waiting.
        short events = POLLIN;
        if (!source.HasHeld()) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int ready = PollUntil(fds, wakeFd >= 0 ? 2 : 1, deadline);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return kPortReadFailed;
            }
            if (ready == 0) {
                continue;
            }
            if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
                return kPortReadCancelled;
            }
            events = fds[0].revents;
            if ((events & (POLLERR | POLLNVAL)) != 0) {
                vanished = true;
                return kPortReadFailed;
            }
            if ((events & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
        }
        const ssize_t n = source.Read(fd, buffer + received, static_cast<size_t>(size - received));
        if (n > 0) {
            const int before = received;
            received += static_cast<int>(n);
            lastByte = MonotonicNs();
            how.lastByteNs = lastByte;
            if (received == size) {
                how.end = ReadEndFull;
                return kPortReadOk;
            }
            if (!stopAt.empty()) {
                // The stop bytes may straddle two reads: look again from where they could begin.
                const int from = std::max(0, before - static_cast<int>(stopAt.size()) + 1);
                const std::string_view got(buffer + from, static_cast<size_t>(received - from));
                const size_t at = got.find(stopAt);
                if (at != std::string_view::npos) {
                    // The reply ends there; bytes read past it are what a purge would drop.
                    received = from + static_cast<int>(at + stopAt.size());
                    how.end = ReadEndStop;
                    return kPortReadOk;
                }
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && (events & POLLHUP) == 0) {
            continue;
        }
        // End of file after POLLIN, EIO, or a hang-up: the device is gone.
        vanished = true;
        return kPortReadFailed;
    }
}

bool PosixWritePort(int fd, const PortTimeouts& timeouts, const char* data, int size, int& written,
                    bool& vanished) {
    written = 0;
    if (fd < 0 || vanished) {
        return false;
    }
    const int64_t deadline = TotalDeadline(MonotonicNs(), timeouts.writeTotalMultiplier,
                                           timeouts.writeTotalConstant, size);
    while (written < size) {
        const ssize_t n = write(fd, data + written, static_cast<size_t>(size - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            vanished = true;
            return false;
        }
        if (deadline != kNoDeadline && MonotonicNs() >= deadline) {
            // The write time-out ends the write with what went out so far.
            return written > 0;
        }
        pollfd out{fd, POLLOUT, 0};
        const int ready = PollUntil(&out, 1, deadline);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            vanished = true;
            return false;
        }
    }
    return true;
}

bool PosixPurgePort(int fd) {
    return tcflush(fd, TCIOFLUSH) == 0;
}
