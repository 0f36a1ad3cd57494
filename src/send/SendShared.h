// vexal-send's way through the running Vexal: when Vexal holds the port, each exchange is a
// request to its exchange service (a Unix socket in the runtime folder), which runs it in its
// turn as a command of its terminal screen and answers with the reply.
#pragma once

#include "exchange/ExchangeMessage.h"
#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

#include <chrono>
#include <string>

// The most vexal-send waits for one answer of the running Vexal: the response time-out of
// settings plus kSharedAnswerMargin for a turn in Vexal's queue. A Vexal that does not answer
// within it (its window thread stopped, say) ends the run with ExitVexalNoAnswer.
inline constexpr std::chrono::milliseconds kSharedAnswerMargin{5000};
std::chrono::milliseconds SharedAnswerLimit(const SettingsRecord& settings);

class SharedPort {
public:
    SharedPort() = default;
    ~SharedPort();
    SharedPort(const SharedPort&) = delete;
    SharedPort& operator=(const SharedPort&) = delete;

    enum class Result {
        Answered,
        Interrupted, // a signal ended the wait
        Failed,      // the connection broke or the reply could not be read (error says why)
        NoAnswer,    // nothing came within the limit: the running Vexal does not serve
    };
    // The most Open and Exchange wait for the service (SharedAnswerLimit; AskRunningVexal sets
    // it; kSharedAnswerMargin until then).
    void SetAnswerLimit(std::chrono::milliseconds limit) { limit_ = limit; }
    // Connects to the service's socket in folder, waiting at most the answer limit while its
    // queue of connections is full. Failed with the reason when no service listens there.
    Result Open(const std::string& folder, std::string& reason);
    // Open, true when it connected.
    bool Connect(const std::string& folder, std::string& reason) {
        return Open(folder, reason) == Result::Answered;
    }
    bool Connected() const { return fd_ >= 0; }
    void Close();

    // Sends the request and waits at most the answer limit for its reply.
    Result Exchange(const ExchangeRequest& request, ExchangeReply& reply, std::string& error);

private:
    int fd_ = -1;
    std::chrono::milliseconds limit_{kSharedAnswerMargin};
};

// What the running Vexal of this user says of a port.
enum class Holding {
    Holds,       // it holds the port: the exchanges go through it
    NotHeld,     // it runs and holds another port or none
    NoService,   // no service answers on the socket
    NoAnswer,    // a service listens but did not answer within the limit
    Refused,     // it turned the client away (another user's, too many clients); message says so
    Interrupted, // a signal ended the wait
};
// Asks the service in folder whether it holds port (at the device path, when not empty). On
// Holds the connection stays open in shared for the exchanges; otherwise it is closed. message
// holds the service's or the wait's one-line reason.
Holding AskRunningVexal(SharedPort& shared, const std::string& folder, const std::string& port,
                        const std::string& path, std::chrono::milliseconds limit,
                        std::string& message);

// How a run reaches its port: through the running Vexal of this user when it holds the port
// (asked first, unless direct, local and remote lines alike), else opened by vexal-send itself
// (OpenSendPort). ExitOk when shared is connected to a Vexal that holds it (note then says so)
// or when session holds the port; otherwise the exit status with message, which names the
// real cause: a port in use elsewhere is never laid at the running Vexal's door unless that
// Vexal said it holds it or did not answer.
int ReachPort(const SettingsRecord& settings, const std::string& tablePath, bool direct,
              SharedPort& shared, PortSession& session, std::string& portPath, std::string& note,
              std::string& message);

// The exit status of a reply whose exchange did not run (no port, another port, refused, ...);
// ExitOk for an exchange that ran.
int SharedRefusalExitStatus(ExchangeStatus status);

// The transaction fields and the settings of a reply, as DescribeExchange and RecordExchange
// read them after an exchange of vexal-send's own: the reply text and bytes, the received
// length, the round trip and what ended the reply, and the delimiter and receive limit the
// exchange ran with.
void FillFromReply(const ExchangeReply& reply, PortSession& fields, SettingsRecord& settings);
