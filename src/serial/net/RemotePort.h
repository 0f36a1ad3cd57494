// A port on another machine behind the PortSession operations: the connection to its server,
// the RFC 2217 option exchange (through libtelnet) that sets the line, and reads, writes and
// purges with the same time-out rules as a local device.
#pragma once

#include "RemoteAddress.h"
#include "serial/PortSession.h"

#include <cstdint>
#include <memory>
#include <string>

struct telnet_t;

// One open connection. The session holds it while the port is open; its fd is the session's
// handle.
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

    RemoteLink() = default;
    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;
    ~RemoteLink();
};

// The longest an open waits for the connection and the server's answers: the pause of a
// connect flow, so the window that opens never stands still for longer.
inline constexpr int kRemoteOpenLimitMs = 500;

// Results of OpenRemotePort.
inline constexpr int kRemoteOpened = 0;
inline constexpr int kRemoteUnreachable = 1; // no connection, or no answer in time
inline constexpr int kRemoteRefused = 2;     // the server did not take the line parameters

// Connects to the server of path and, for RFC 2217, sets the line parameters and reads the
// rate back (more than 3 % off is a refusal). link receives the connection when it was made,
// also on a refusal (the caller's next close releases it).
int OpenRemotePort(const std::string& path, const LineParameters& params,
                   std::unique_ptr<RemoteLink>& link);
// Shuts the connection down and closes it. False when close failed.
bool CloseRemotePort(RemoteLink& link);
int ReadRemotePort(RemoteLink& link, int wakeFd, const PortTimeouts& timeouts, char* buffer,
                   int size, int& received, bool& vanished, ReadDetail* detail = nullptr);
bool WriteRemotePort(RemoteLink& link, const PortTimeouts& timeouts, const char* data, int size,
                     bool& vanished);
// Drops what was received and not read; RFC 2217 also asks the server to purge both of the
// device's buffers. False when the connection is gone (vanished set).
bool PurgeRemotePort(RemoteLink& link, bool& vanished);
