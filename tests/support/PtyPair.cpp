/*
 * Creates a pseudo-terminal pair, keeps only the master descriptor and hands out the slave by its
 * path.
 */
#include "PtyPair.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::perror("posix_openpt");
        std::abort();
    }
    slavePath_ = ptsname(master_);
    // Opened just to switch the line to raw mode; the setting lasts after this close because the
    // master stays open.
    const int slave = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios state{};
    tcgetattr(slave, &state);
    cfmakeraw(&state);
    tcsetattr(slave, TCSANOW, &state);
    close(slave);
}

PtyPair::~PtyPair() {
    hangUp();
}

void PtyPair::send(const std::string& bytes) const {
    [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
}

std::string PtyPair::receive(int timeoutMs) const {
    std::string bytes;
    for (;;) {
        pollfd in{master_, POLLIN, 0};
        // The timeout starts again after each chunk, so it bounds the silence, not the whole call.
        if (poll(&in, 1, timeoutMs) <= 0 || (in.revents & POLLIN) == 0) {
            return bytes;
        }
        char chunk[4096];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

void PtyPair::hangUp() {
    if (master_ >= 0) {
        close(master_);
        // With -1 stored, the destructor's hangUp() after an explicit one does nothing.
        master_ = -1;
    }
}
