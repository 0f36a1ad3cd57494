/*
 * Runs the virtual line operations of a back-end one at a time under a lock, with an eventfd to
 * wake a waiting one. Close raises closing_ and wakes the running operation before it waits for
 * the lock, so operations queued behind it are turned away. closing_ and vanished_ are never
 * lowered again: a closed back-end cannot be reopened.
 */
#include "serial/PortBackend.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

PortBackend::PortBackend() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// Closes only the eventfd: the derived part is already destroyed here, so CloseLine can no longer
// be called.
PortBackend::~PortBackend() {
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

PortResult PortBackend::Open(const std::string& path) {
    const std::lock_guard<std::mutex> hold(operation_);
    if (closing_) {
        return {false, ECANCELED};
    }
    const PortResult opened = OpenLine(path);
    // Kept in an atomic so that Descriptor can answer while an operation holds the lock.
    descriptor_ = LineDescriptor();
    return opened;
}

LineState PortBackend::Configure(const LineParameters& params) {
    const std::lock_guard<std::mutex> hold(operation_);
    if (closing_ || LineDescriptor() < 0) {
        return LineState::Unreadable;
    }
    return ConfigureLine(params);
}

int PortBackend::Read(const PortTimeouts& timeouts, char* buffer, int size, int& received,
                      ReadDetail* detail) {
    received = 0;
    const std::lock_guard<std::mutex> hold(operation_);
    if (closing_) {
        return kPortReadCancelled;
    }
    // ReadLine needs a plain bool, so the atomic goes through a copy and is only ever raised from
    // it.
    bool vanished = vanished_;
    const int read = ReadLine(timeouts, buffer, size, received, vanished, detail);
    if (vanished) {
        vanished_ = true;
    }
    return read;
}

PortWriteResult PortBackend::Write(const PortTimeouts& timeouts, const char* data, int size) {
    const std::lock_guard<std::mutex> hold(operation_);
    if (closing_) {
        return {false, ECANCELED, 0};
    }
    if (vanished_ || LineDescriptor() < 0) {
        return {false, EIO, 0};
    }
    bool vanished = false;
    const PortWriteResult written = WriteLine(timeouts, data, size, vanished);
    if (vanished) {
        vanished_ = true;
    }
    return written;
}

PortResult PortBackend::Purge() {
    const std::lock_guard<std::mutex> hold(operation_);
    if (closing_) {
        return {false, ECANCELED};
    }
    if (vanished_ || LineDescriptor() < 0) {
        return {false, EIO};
    }
    bool vanished = false;
    const PortResult purged = PurgeLine(vanished);
    if (vanished) {
        vanished_ = true;
    }
    return purged;
}

PortResult PortBackend::Close() {
    // The running operation sees the wake-up in its wait and ends; then the lock is free.
    closing_ = true;
    Cancel();
    const std::lock_guard<std::mutex> hold(operation_);
    if (closed_) {
        return {true, 0};
    }
    closed_ = true;
    descriptor_ = kNoPortHandle;
    return CloseLine();
}

// Takes no lock: waiting for operation_ would mean waiting for the very operation this has to end.
void PortBackend::Cancel() {
    if (wakeFd_ < 0) {
        return;
    }
    const uint64_t one = 1;
    // A full counter already wakes every waiter, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

// One read sets the whole counter back to 0, so three Cancels need one ClearCancel. The eventfd is
// non-blocking, so nothing pending means an immediate return.
void PortBackend::ClearCancel() {
    // A closing back-end stays woken.
    if (wakeFd_ < 0 || closing_) {
        return;
    }
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
}

int PortBackend::Descriptor() const {
    return descriptor_;
}

bool PortBackend::Vanished() const {
    return vanished_;
}
