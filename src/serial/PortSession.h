// The one serial port the program holds: the session record, port-name rules, and the
// operations that open, configure, reconnect, close, write, purge and read the port. Each
// operation goes to the port's back-end (PortBackend.h: a device or a line on another
// machine). Standard C++ only.
#pragma once

#include "serial/PortNameRules.h"
#include "serial/PortTypes.h"
#include "settings/SettingsRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int kPortNameCapacity = 100;
inline constexpr int kReplyBufferSize = 8192;
// WritePortText considers at most this many bytes of a frame.
inline constexpr int kMaxWriteBytes = 1023;

class PortBackend;

struct PortSession {
    // The open port's file descriptor (a socket for a port on another machine), or
    // kNoPortHandle: the descriptor of backend, for the checks of the line state.
    int handle = kNoPortHandle;
    // Valid entries of portNames (0 to 100).
    int portCount = 0;
    // "COM" plus one or two characters, ascending port number; entries past portCount empty.
    std::array<std::string, kPortNameCapacity> portNames;
    // Written by PortConnection.h alone: true while the open handle is the port in use.
    bool connected = false;

    // Transaction fields, owned by the command transaction (terminal layer).
    int workerStatus = 0;
    int receivedLength = 0;
    std::string commandText;
    std::string replyText;
    std::array<char, kReplyBufferSize> replyBuffer{};
    // When the last frame went out and when its reply's last byte came (CLOCK_MONOTONIC, in
    // nanoseconds; 0 when none came), and how the read ended (a ReadEnd value).
    int64_t writeNs = 0;
    int64_t lastByteNs = 0;
    int readEnd = 0;

    // Set by OpenPort; read and write follow them.
    PortTimeouts timeouts;
    // The errno of the step of the last OpenPort that failed to open or connect (ECONNREFUSED,
    // ETIMEDOUT, EHOSTUNREACH for a name that did not resolve, EPROTO for a server that took the
    // connection and did not negotiate RFC 2217, ...); 0 when the open worked or failed later.
    int openError = 0;
    // The open port; null when none. A worker that runs an exchange holds it too (HeldPort), so
    // a close here never frees what the worker still uses.
    std::shared_ptr<PortBackend> backend;

    PortSession() = default;
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;
};

// Shows the two stock messages of OpenPort and the wait cursor of ResetPort. The window layer
// installs one; without one the messages go to standard error.
struct PortNotifier {
    virtual ~PortNotifier() = default;
    // "Failed to set serial port state" / "Failed to set serial port timeouts", OK button only.
    virtual void ShowPortMessage(const std::string& text) = 0;
    virtual void BeginPortWaitCursor() {}
    virtual void EndPortWaitCursor() {}
};
// Installs the notifier (nullptr removes it). Not owned.
void SetPortNotifier(PortNotifier* notifier);

// The value of a leading decimal integer (after blanks and a sign), 0 when there is none: how a
// COM_BPS text is read as a number for the port's time-outs and the response time-out.
long long LeadingNumber(std::string_view text);

// Exact, case-sensitive match among the first n names; n <= 0 gives false.
bool IsPortInList(std::string_view name, int n,
                  const std::array<std::string, kPortNameCapacity>& names);

// The line parameters of the settings texts COM_BPS, COM_BITS, COM_PARITY, COM_STOP, with the
// fallbacks 9600, 8, none, one for any unlisted text.
LineParameters ChooseLineParameters(const SettingsRecord& settings);
// The time-outs of the settings texts COM_BPS and PORT_SPEED. The rate's numeric value drives
// them; a value of 0 (no number) uses the time-outs of 9600.
PortTimeouts ComputePortTimeouts(const SettingsRecord& settings);

// Opens COM_PORT when it is among the session's port names; false otherwise without touching
// the session.
bool ConnectPort(SettingsRecord settings, PortSession& session);
// Opens and configures the port named by COM_PORT. The device path comes from the port table
// (PortRoots.portTablePath in SerialGlobals.h); a name the table lacks fails to open. The handle
// is stored even when a later step fails (the next close or open releases it). False on failure; a
// failed write of the line state or time-outs also shows its stock message.
bool OpenPort(SettingsRecord settings, PortSession& session);
// Purges, closes and reconnects the session (the global Session by default).
bool ResetPort(SettingsRecord settings);
bool ResetPort(SettingsRecord settings, PortSession& session);
// Closes the port if one is open and sets the handle to none; leaves connected alone. A read
// or write a worker still runs on the port is woken, and the close waits for it to end.
void ClosePort(PortSession& session);

// The open port as a worker thread holds it: its back-end, kept alive for the worker however
// the session changes meanwhile, and the time-outs in force when it was taken. Taken on the
// thread that opens and closes the port; used on the worker's.
struct HeldPort {
    std::shared_ptr<PortBackend> backend;
    PortTimeouts timeouts;
};
HeldPort HoldPort(const PortSession& session);

// Writes the bytes up to and including the first terminator among the first 1023 bytes, in one
// write bounded by the write total time-out. False when the terminator is missing or the write
// fails: device gone, cancelled, or not every byte out by the time-out (the rest is dropped).
bool WritePortText(PortSession& session, std::string_view text, unsigned char terminator);
bool WritePortText(const HeldPort& port, std::string_view text, unsigned char terminator);
// Discards both driver buffers. False when there is no port or the flush failed.
bool PurgePort(PortSession& session);
bool PurgePort(const HeldPort& port);
// Nothing to clear on Linux; true while the port is open and has not vanished.
bool ClearPortError(PortSession& session);
// True once a read or write found the device gone (every later read and write fails at once);
// false when no port is open.
bool PortVanished(const PortSession& session);

// Reads up to size bytes with the Windows rules of the session's time-outs: returns when the
// buffer is full, when a byte has arrived and the next one does not follow within the interval
// time-out, or at the total time-out (multiplier x size + constant). received holds the bytes
// read (0 at a total time-out without data is still kPortReadOk). Blocks the calling thread.
int ReadPort(PortSession& session, char* buffer, int size, int& received);
// ReadPort that also ends at the first complete detail.stopAt and says how it ended. Bytes read
// past the stop bytes are not counted in received (the next transaction's purge drops them).
int ReadPortDetailed(PortSession& session, char* buffer, int size, int& received,
                     ReadDetail& detail);
int ReadPortDetailed(const HeldPort& port, char* buffer, int size, int& received,
                     ReadDetail& detail);
// Ends a running or the next ReadPort at once (kPortReadCancelled, bytes so far kept), and a
// write waiting for room. Safe to call from any thread and from a signal handler. The request
// stays pending until ClearPortCancel.
void CancelPortRead(PortSession& session);
void CancelPortRead(const HeldPort& port);
// Drops a pending cancel request; call before starting a transaction.
void ClearPortCancel(PortSession& session);
