#include "serial/posix/PosixPort.h"

#include "serial/ReadRules.h"
#include "serial/posix/PortAccess.h"
#include "serial/posix/PosixRate.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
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

} // namespace

int PosixOpenPort(const std::string& devicePath, int* error) {
    int ignored = 0;
    int& cause = error != nullptr ? *error : ignored;
    cause = 0;
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        cause = errno;
        return -1;
    }
    // flock holds between programs that take it (picocom, tio, a second Vexal), root or not.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        cause = errno;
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

PortWriteResult PosixWritePort(int fd, int wakeFd, const PortTimeouts& timeouts, const char* data,
                               int size, bool& vanished) {
    PortWriteResult result;
    if (fd < 0 || vanished) {
        result.error = EBADF;
        return result;
    }
    const int64_t deadline = TotalDeadline(MonotonicNs(), timeouts.writeTotalMultiplier,
                                           timeouts.writeTotalConstant, size);
    while (result.written < size) {
        const ssize_t n =
            write(fd, data + result.written, static_cast<size_t>(size - result.written));
        if (n > 0) {
            result.written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            result.error = errno;
            vanished = true;
            return result;
        }
        if (deadline != kNoDeadline && MonotonicNs() >= deadline) {
            result.error = ETIMEDOUT;
            return result;
        }
        short revents = 0;
        int error = 0;
        const PollEnd end = WaitReady(fd, POLLOUT, wakeFd, deadline, revents, error);
        if (end == PollEnd::Failed) {
            result.error = error;
            return result;
        }
        if (end == PollEnd::Woken) {
            result.error = ECANCELED;
            return result;
        }
        if (end == PollEnd::Ready && (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            result.error = EIO;
            vanished = true;
            return result;
        }
    }
    result.ok = true;
    return result;
}

PosixPort::~PosixPort() {
    if (fd_ >= 0) {
        PosixClosePort(fd_);
    }
}

PortResult PosixPort::OpenLine(const std::string& path) {
    int error = 0;
    fd_ = PosixOpenPort(path, &error);
    if (fd_ < 0) {
        // The caller's messages say the port is not available; why, and what to do, goes to
        // standard error, as it needs a group the user is not in.
        if (error == EACCES || error == EPERM) {
            std::fprintf(stderr, "%s\n", NoAccessLine(path).c_str());
        }
        return {false, error};
    }
    return {true, 0};
}

LineState PosixPort::ConfigureLine(const LineParameters& params) {
    const int configured = PosixConfigurePort(fd_, params);
    if (configured == kLineStateUnreadable) {
        return LineState::Unreadable;
    }
    if (configured == kLineStateRefused) {
        return LineState::Refused;
    }
    return PosixPortUsable(fd_) ? LineState::Set : LineState::Unusable;
}

int PosixPort::ReadLine(const PortTimeouts& timeouts, char* buffer, int size, int& received,
                        bool& vanished, ReadDetail* detail) {
    return PosixReadPort(fd_, WakeFd(), timeouts, buffer, size, received, vanished, detail);
}

PortWriteResult PosixPort::WriteLine(const PortTimeouts& timeouts, const char* data, int size,
                                     bool& vanished) {
    return PosixWritePort(fd_, WakeFd(), timeouts, data, size, vanished);
}

PortResult PosixPort::PurgeLine(bool&) {
    if (tcflush(fd_, TCIOFLUSH) != 0) {
        return {false, errno};
    }
    return {true, 0};
}

PortResult PosixPort::CloseLine() {
    if (fd_ < 0) {
        return {true, 0};
    }
    ioctl(fd_, TIOCNXCL);
    const bool closed = close(fd_) == 0;
    const int error = closed ? 0 : errno;
    fd_ = -1;
    return {closed, error};
}
