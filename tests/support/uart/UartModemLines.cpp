// Gives a pseudo-terminal the modem-line ioctls of a UART, for the ser2net the tests start: a
// pty answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC with an error, and ser2net serving a pty
// then never answers a client's RFC 2217 control commands. Loaded with LD_PRELOAD, this keeps one
// set of modem lines per process and answers those four calls from it when the real call
// fails; every other ioctl goes through unchanged.
#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cstdarg>

namespace {

int Lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;

using IoctlFunction = int (*)(int, unsigned long, ...);

IoctlFunction RealIoctl() {
    static const auto real = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    const int result = RealIoctl()(fd, request, arg);
    if (result == 0 || arg == nullptr) {
        return result;
    }
    switch (request) {
    case TIOCMGET:
        *static_cast<int*>(arg) = Lines;
        return 0;
    case TIOCMSET:
        Lines = *static_cast<const int*>(arg);
        return 0;
    case TIOCMBIS:
        Lines |= *static_cast<const int*>(arg);
        return 0;
    case TIOCMBIC:
        Lines &= ~*static_cast<const int*>(arg);
        return 0;
    default:
        return result;
    }
}
