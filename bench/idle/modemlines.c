/* Gives a pseudo-terminal the modem-line ioctls of a serial port, for the peer terminals of
 * measure_idle.sh: a pty answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC with an error, which
 * CuteCom reports in a modal "Device Error" box and GtkTerm in its status line. Loaded with
 * LD_PRELOAD, this keeps one set of modem lines per process and answers those four calls from
 * it when the real call fails; every other ioctl goes through unchanged.
 *   cc -shared -fPIC -O2 -o modemlines.so modemlines.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <sys/ioctl.h>

static int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CD;

int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...);
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (real == 0) {
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    }
    const int result = real(fd, request, arg);
    if (result == 0 || arg == 0) {
        return result;
    }
    switch (request) {
    case TIOCMGET:
        *(int*)arg = lines;
        return 0;
    case TIOCMSET:
        lines = *(const int*)arg;
        return 0;
    case TIOCMBIS:
        lines |= *(const int*)arg;
        return 0;
    case TIOCMBIC:
        lines &= ~*(const int*)arg;
        return 0;
    default:
        return result;
    }
}
