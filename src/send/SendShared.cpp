#include "send/SendShared.h"

#include "exchange/RuntimeFolders.h"
#include "send/SendExit.h"
#include "terminal/ExchangeLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct RefusalExit {
    ExchangeStatus status;
    int exitStatus;
};
// What vexal-send's own exchange would have given: no port is "cannot be opened", a port that
// cannot be shared is "in use", a broken exchange is a communication error.
constexpr std::array<RefusalExit, 6> kRefusalExits = {{
    {ExchangeStatus::NoPort, ExitPortUnavailable},
    {ExchangeStatus::OtherPort, ExitPortInUse},
    {ExchangeStatus::Busy, ExitPortInUse},
    {ExchangeStatus::Refused, ExitPortInUse},
    {ExchangeStatus::BadRequest, ExitCommError},
    {ExchangeStatus::Closing, ExitCommError},
}};

} // namespace

SharedPort::~SharedPort() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool SharedPort::Connect(const std::string& folder, std::string& reason) {
    sockaddr_un address{};
    if (!ExchangeSocketAddress(folder, address, reason)) {
        return false;
    }
    const std::string path = address.sun_path;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    int rc = 0;
    do {
        rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        reason = path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

SharedPort::Result SharedPort::Exchange(const ExchangeRequest& request, ExchangeReply& reply,
                                        std::string& error) {
    const std::string message = FrameExchangeMessage(ExchangeRequestBody(request));
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t n = send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            return Result::Interrupted;
        }
        if (n <= 0) {
            // Vexal may have answered before it closed (a refusal): that answer is read below.
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string in;
    std::string body;
    for (;;) {
        switch (TakeExchangeMessage(in, kExchangeMaxReplyBody, body)) {
        case MessageTake::Complete:
            if (!ParseExchangeReply(body, reply, error)) {
                error = "the running Vexal answered in a form not understood: " + error;
                return Result::Failed;
            }
            return Result::Answered;
        case MessageTake::Oversized:
            error = "the running Vexal answered in a form not understood";
            return Result::Failed;
        case MessageTake::Incomplete:
            break;
        }
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            return Result::Interrupted;
        }
        if (n <= 0) {
            error = "the running Vexal ended the connection before it answered";
            return Result::Failed;
        }
        in.append(chunk, static_cast<std::size_t>(n));
    }
}

int SharedRefusalExitStatus(ExchangeStatus status) {
    for (const RefusalExit& row : kRefusalExits) {
        if (row.status == status) {
            return row.exitStatus;
        }
    }
    return ExitOk;
}

void FillFromReply(const ExchangeReply& reply, PortSession& fields, SettingsRecord& settings) {
    fields.replyText = reply.reply;
    fields.receivedLength = reply.receivedLength;
    fields.replyBuffer.fill('\0');
    const std::size_t kept = std::min(reply.kept.size(), fields.replyBuffer.size() - 1);
    std::copy_n(reply.kept.begin(), kept, fields.replyBuffer.begin());
    // The frame went out one round trip ago (as near as can be told here), the last byte now.
    const int64_t now = MonotonicNs();
    const bool replied = reply.roundTripMicros >= 0;
    fields.writeNs = replied ? now - reply.roundTripMicros * 1000 : now;
    fields.lastByteNs = replied ? now : 0;
    if (!ReplyEndOfName(reply.endedBy, fields.readEnd)) {
        fields.readEnd = ReadEndTotal;
    }
    settings.DELIMITER = reply.delimiter;
    settings.COM_BUF = reply.comBuf;
}
