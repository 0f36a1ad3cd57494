// One open port, whatever carries it: a device through termios (posix/) or a line on another
// machine (net/). The port session holds its back-end by shared ownership, and so does the
// worker of a running exchange; the back-end's own lock keeps a close from pulling the port from
// under a running operation: Close wakes the operation, waits for it to end, closes, and every
// operation after it fails at once. The memory lives until the last holder lets go.
#pragma once

#include "serial/PortTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class PortBackend {
public:
    PortBackend();
    virtual ~PortBackend();
    PortBackend(const PortBackend&) = delete;
    PortBackend& operator=(const PortBackend&) = delete;

    // Opens the device or connects to the server that path names.
    PortResult Open(const std::string& path);
    // Sets the line parameters (on a network line: has the server set them).
    LineState Configure(const LineParameters& params);
    // Reads under the rules of ReadRules.h; kPortReadCancelled after Cancel or Close.
    int Read(const PortTimeouts& timeouts, char* buffer, int size, int& received,
             ReadDetail* detail);
    // Writes all of data within the write total time-out (multiplier x size + constant; no limit
    // when both are 0). A write cut short by the time-out, a cancel or a close fails; what did
    // not go out is dropped.
    PortWriteResult Write(const PortTimeouts& timeouts, const char* data, int size);
    // Discards what was received and not read, and what waits to be sent.
    PortResult Purge();
    // Ends a running operation, waits for it, and closes; later operations fail. A second
    // close does nothing.
    PortResult Close();
    // Ends a running or the next wait of a read or write at once; pending until ClearCancel.
    // Safe to call from any thread and from a signal handler.
    void Cancel();
    void ClearCancel();

    // The descriptor of the open port (a socket for a network line), kNoPortHandle when none.
    int Descriptor() const;
    // True once an operation found the device or the connection gone.
    bool Vanished() const;

protected:
    // Readable while a cancel or a close is pending: every wait of a back-end polls it.
    int WakeFd() const { return wakeFd_; }

private:
    virtual PortResult OpenLine(const std::string& path) = 0;
    virtual LineState ConfigureLine(const LineParameters& params) = 0;
    virtual int ReadLine(const PortTimeouts& timeouts, char* buffer, int size, int& received,
                         bool& vanished, ReadDetail* detail) = 0;
    virtual PortWriteResult WriteLine(const PortTimeouts& timeouts, const char* data, int size,
                                      bool& vanished) = 0;
    virtual PortResult PurgeLine(bool& vanished) = 0;
    virtual PortResult CloseLine() = 0;
    virtual int LineDescriptor() const = 0;

    // Held by every operation and by the close.
    mutable std::mutex operation_;
    std::atomic<bool> closing_{false};
    bool closed_ = false;
    std::atomic<bool> vanished_{false};
    std::atomic<int> descriptor_{kNoPortHandle};
    int wakeFd_ = -1;
};
