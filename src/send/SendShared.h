// vexal-send's way through the running Vexal: when Vexal holds the port, each exchange is a
// request to its exchange service (a Unix socket in the runtime folder), which runs it in its
// turn as a command of its terminal screen and answers with the reply.
#pragma once

#include "exchange/ExchangeMessage.h"
#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"

#include <string>

class SharedPort {
public:
    SharedPort() = default;
    ~SharedPort();
    SharedPort(const SharedPort&) = delete;
    SharedPort& operator=(const SharedPort&) = delete;

    // Connects to the service's socket in folder. False with the reason when none answers.
    bool Connect(const std::string& folder, std::string& reason);
    bool Connected() const { return fd_ >= 0; }

    enum class Result { Answered, Interrupted, Failed };
    // Sends the request and waits for its reply. Interrupted when a signal ended the wait;
    // Failed with a one-line reason when the connection broke or the reply could not be read.
    Result Exchange(const ExchangeRequest& request, ExchangeReply& reply, std::string& error);

private:
    int fd_ = -1;
};

// The exit status of a reply whose exchange did not run (no port, another port, refused, ...);
// ExitOk for an exchange that ran.
int SharedRefusalExitStatus(ExchangeStatus status);

// The transaction fields and the settings of a reply, as DescribeExchange and RecordExchange
// read them after an exchange of vexal-send's own: the reply text and bytes, the received
// length, the round trip and what ended the reply, and the delimiter and receive limit the
// exchange ran with.
void FillFromReply(const ExchangeReply& reply, PortSession& fields, SettingsRecord& settings);
