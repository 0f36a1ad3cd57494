/*
 * Opens a pseudo-terminal pair, sets the slave raw and from then on keeps only the master, which
 * the sending and receiving methods share. receive starts its time-out afresh after each chunk,
 * while receiveUntil holds one deadline for the whole wait and appends to the caller's string.
 * hangUp marks the master as closed, so the destructor may call it again.
 */
#include "PtyPair.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <thread>
#include <unistd.h>

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::perror("posix_openpt");
        std::abort();
    }
    slavePath_ = ptsname(master_);
    // Opened only to set the mode: the settings belong to the terminal, not to this descriptor,
    // and outlast its close.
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
        // A hang-up without waiting bytes ends the loop at once, before timeoutMs has passed.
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

bool PtyPair::receiveUntil(const std::string& end, std::string& bytes, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Tested only between chunks: waiting for "OK", a chunk "OK" plus CR does not match and the
    // wait goes on.
    while (!std::string_view(bytes).ends_with(end)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd in{master_, POLLIN, 0};
        if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = (in.revents & POLLIN) != 0 ? read(master_, chunk, sizeof chunk) : -1;
        if (n > 0) {
            bytes.append(chunk, static_cast<size_t>(n));
        } else {
            // No side holds the slave open yet (or any more): look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

void PtyPair::hangUp() {
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}
