// A port on another machine as a port back-end: the connection to its server, the RFC 2217
// option exchange (through libtelnet) that sets the line, and reads, writes and purges under the
// same rules as a local device (serial/ReadRules.h).
#pragma once

#include "serial/PortBackend.h"
#include "serial/PortTypes.h"
#include "serial/RemoteAddress.h"

#include <cstdint>
#include <string>

struct telnet_t;

// The state of one connection, shared with libtelnet's event handler.
struct RemoteLink {
    RemoteAddress address;
    std::string path;
    int fd = -1;
    telnet_t* telnet = nullptr; // RFC 2217 only
    // Line data received and not yet read (RFC 2217: what is left of the stream without its
    // protocol bytes).
    std::string held;
    // Protocol bytes libtelnet produced that still have to go out.
    std::string out;
    // While purging, line data is dropped as it comes.
    bool discarding = false;
    bool comPortAccepted = false;
    bool comPortRefused = false;
    // A protocol error: the stream cannot be trusted any more.
    bool broken = false;
    // Bit n set: the server answered option command n (SET-BAUDRATE = 1 ... SET-CONTROL = 5).
    unsigned answered = 0;
    uint32_t baudAnswer = 0;
};

// The longest an open waits for the connection, and the longest setting the line waits for
// the server's answers: the pause of a connect flow, so the window that opens never stands
// still for longer.
inline constexpr int kRemoteOpenLimitMs = 500;

// The errno of an open whose server took the connection and did not negotiate RFC 2217.
inline constexpr int kRemoteNotRfc2217 = EPROTO;

class RemotePort final : public PortBackend {
public:
    RemotePort() = default;
    ~RemotePort() override;

private:
    // Connects to the server of path and, for RFC 2217, has it take the COM port option.
    PortResult OpenLine(const std::string& path) override;
    // RFC 2217: sets the line parameters and reads the rate back (more than 3 % off is a
    // refusal); no answer in time is Unreadable. A raw line keeps what the server has set.
    LineState ConfigureLine(const LineParameters& params) override;
    int ReadLine(const PortTimeouts& timeouts, char* buffer, int size, int& received,
                 bool& vanished, ReadDetail* detail) override;
    PortWriteResult WriteLine(const PortTimeouts& timeouts, const char* data, int size,
                              bool& vanished) override;
    // Drops what was received and not read; RFC 2217 also asks the server to purge both of the
    // device's buffers.
    PortResult PurgeLine(bool& vanished) override;
    PortResult CloseLine() override;
    int LineDescriptor() const override { return link_.fd; }

    RemoteLink link_;
    int64_t openDeadline_ = 0;
};
