/*
 * Sets and reads a line's bit rates as plain numbers through the kernel's termios2 ioctls,
 * fetching the state afresh in each call.
 */
#include "serial/posix/PosixRate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

// <sys/ioctl.h> drags in the glibc termios types, which clash with the kernel's here.
extern "C" int ioctl(int fd, unsigned long request, ...);

bool SetCustomRate(int fd, int baudRate) {
    struct termios2 state {};
    if (ioctl(fd, TCGETS2, &state) != 0) {
        return false;
    }
    // Old Bxxx bits would mix with BOTHER; the field shifted by IBSHIFT is the input rate's own.
    state.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    state.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    state.c_ispeed = static_cast<speed_t>(baudRate);
    state.c_ospeed = static_cast<speed_t>(baudRate);
    return ioctl(fd, TCSETS2, &state) == 0;
}

int ReadRateTermios2(int fd) {
    struct termios2 state {};
    if (ioctl(fd, TCGETS2, &state) != 0) {
        // PosixApplyLineState accepts only rates above 0, so -1 counts there as a refusal.
        return -1;
    }
    return static_cast<int>(state.c_ospeed);
}

int ReadInputRateTermios2(int fd) {
    struct termios2 state {};
    if (ioctl(fd, TCGETS2, &state) != 0) {
        return -1;
    }
    return static_cast<int>(state.c_ispeed);
}
