/*
 * Reaches a port through the running Vexal over a Unix socket, or falls back to opening it here.
 * ReachPort asks through AskRunningVexal, which connects, sends a Holds question and, when the
 * answer is yes, leaves the same connection open for the exchanges that follow. Otherwise
 * OpenSendPort tries the port, unless a signal ended the wait. SharedRefusalExitStatus and
 * FillFromReply turn a reply into an exit status and into the fields an exchange run here would
 * have left. Open has to succeed before Exchange, since both work on fd_.
 */
#include "send/SendShared.h"

#include "exchange/RuntimeFolders.h"
#include "send/SendExchange.h"
#include "send/SendExit.h"
#include "send/SendPort.h"
#include "serial/PortNames.h"
#include "terminal/ExchangeLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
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
    Close();
}

// Puts fd_ back to -1, so that a second call, or the destructor after it, cannot close a number
// the process has since given to another file.
void SharedPort::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits for events on fd until deadline: 1 when they came, 0 at the deadline, -1 when a signal
// ended the wait.
int WaitFor(int fd, short events, Clock::time_point deadline) {
    // Rounded up: with 0.4 ms left, cutting to whole milliseconds would give 0 and report the
    // deadline too early, while ceil lets poll wait 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        return 0;
    }
    pollfd entry{fd, events, 0};
    // poll takes an int, so a longer wait is capped at INT_MAX ms. With one entry the result is 1
    // or 0, and 1 also covers a hang-up or an error on the socket, which the caller's next send or
    // recv then meets.
    const int rc = poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (rc < 0) {
        return errno == EINTR ? -1 : 1; // another failure shows at the next call
    }
    return rc;
}

} // namespace

// Drops an earlier connection first. fd_ is set only once connect succeeds; until then the socket
// is a local that each failing return closes, so Connected is false after any result but Answered.
SharedPort::Result SharedPort::Open(const std::string& folder, std::string& reason) {
    Close();
    const std::chrono::milliseconds limit = limit_;
    sockaddr_un address{};
    if (!ExchangeSocketAddress(folder, address, reason)) {
        return Result::Failed;
    }
    const std::string path = address.sun_path;
    // Non-blocking: a service whose window thread does not run leaves its queue of connections
    // full, and a blocking connect would wait for it for ever.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        reason = std::strerror(errno);
        return Result::Failed;
    }
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            fd_ = fd;
            return Result::Answered;
        }
        const int cause = errno;
        if (cause == EINTR) {
            close(fd);
            return Result::Interrupted;
        }
        // A non-blocking connect to a Unix socket gives EAGAIN when the listener's queue is full,
        // and only that is worth another try. A socket file that is missing or that nobody listens
        // on fails at once.
        if (cause != EAGAIN) {
            reason = path + ": " + std::strerror(cause);
            close(fd);
            return Result::Failed;
        }
        // The queue of connections is full: it empties as the service accepts.
        if (Clock::now() >= deadline) {
            reason = "the running Vexal did not take the connection within " +
                     std::to_string(limit.count()) + " ms";
            close(fd);
            return Result::NoAnswer;
        }
        // 10 ms between tries: a limit of 5000 ms allows about 500 of them at most.
        timespec pause{0, 10'000'000};
        if (nanosleep(&pause, nullptr) != 0 && errno == EINTR) {
            close(fd);
            return Result::Interrupted;
        }
    }
}

// One deadline covers the sending and the wait for the reply, so time lost on a full send buffer
// shortens what is left for the answer. Needs a connected fd_, and leaves it open whatever the
// result; closing is up to the caller.
SharedPort::Result SharedPort::Exchange(const ExchangeRequest& request, ExchangeReply& reply,
                                        std::string& error) {
    const std::chrono::milliseconds limit = limit_;
    const auto deadline = Clock::now() + limit;
    const auto noAnswer = [&] {
        error = "the running Vexal did not answer within " + std::to_string(limit.count()) +
                " ms (is it stopped?)";
        return Result::NoAnswer;
    };
    const std::string message = FrameExchangeMessage(ExchangeRequestBody(request));
    std::size_t sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL makes a closed peer show as a failed send; otherwise SIGPIPE would by
        // default end the process before a waiting answer could be read.
        const ssize_t n = send(fd_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            return Result::Interrupted;
        }
        if (n < 0 && errno == EAGAIN) {
            const int ready = WaitFor(fd_, POLLOUT, deadline);
            if (ready < 0) {
                return Result::Interrupted;
            }
            if (ready == 0) {
                return noAnswer();
            }
            continue;
        }
        if (n <= 0) {
            // Vexal may have answered before it closed (a refusal): that answer is read below.
            break;
        }
        // The socket may take only a part: when 200 of 300 bytes went out, the next send starts at
        // 200 with the remaining 100.
        sent += static_cast<std::size_t>(n);
    }
    std::string in;
    std::string body;
    for (;;) {
        // One recv may bring only a piece of a message, so the gathered bytes are tried again
        // after each chunk.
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
        // Leaves only the switch; the loop goes on to wait for more bytes.
        case MessageTake::Incomplete:
            break;
        }
        const int ready = WaitFor(fd_, POLLIN, deadline);
        if (ready < 0) {
            return Result::Interrupted;
        }
        if (ready == 0) {
            return noAnswer();
        }
        char chunk[4096];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            return Result::Interrupted;
        }
        if (n < 0 && errno == EAGAIN) {
            continue;
        }
        // 0 is the orderly end of the stream. A reply that was whole before it has already been
        // returned by the switch above.
        if (n <= 0) {
            error = "the running Vexal ended the connection before it answered";
            return Result::Failed;
        }
        in.append(chunk, static_cast<std::size_t>(n));
    }
}

// A response time-out of 2000 ms with the margin of 5000 ms gives 7000 ms.
std::chrono::milliseconds SharedAnswerLimit(const SettingsRecord& settings) {
    return std::chrono::milliseconds(ResponseTimeoutMs(settings)) + kSharedAnswerMargin;
}

namespace {

// What a question to the running Vexal that got no answer says of its holding, whether the
// connection or the question failed.
Holding HoldingOfFailure(SharedPort::Result result) {
    switch (result) {
    case SharedPort::Result::Interrupted:
        return Holding::Interrupted;
    case SharedPort::Result::NoAnswer:
        return Holding::NoAnswer;
    // AskRunningVexal tests for Answered before it calls this, so in practice only Failed comes
    // here.
    case SharedPort::Result::Answered:
    case SharedPort::Result::Failed:
        break;
    }
    // A Vexal that ends as it is asked holds nothing any more.
    return Holding::NoService;
}

} // namespace

Holding AskRunningVexal(SharedPort& shared, const std::string& folder, const std::string& port,
                        const std::string& path, std::chrono::milliseconds limit,
                        std::string& message) {
    // Each return but the one for Holds goes through this, so shared is connected afterwards only
    // when the port is held.
    const auto close = [&shared](Holding holding) {
        shared.Close();
        return holding;
    };
    shared.SetAnswerLimit(limit);
    const SharedPort::Result opened = shared.Open(folder, message);
    if (opened != SharedPort::Result::Answered) {
        return close(HoldingOfFailure(opened));
    }
    ExchangeRequest request;
    request.kind = RequestKind::Holds;
    request.port = port;
    request.path = path;
    ExchangeReply reply;
    const SharedPort::Result asked = shared.Exchange(request, reply, message);
    if (asked != SharedPort::Result::Answered) {
        return close(HoldingOfFailure(asked));
    }
    message = reply.message;
    switch (reply.status) {
    case ExchangeStatus::Ok:
        return Holding::Holds;
    case ExchangeStatus::NoPort:
    case ExchangeStatus::OtherPort:
        return close(Holding::NotHeld);
    // Any other status, Busy for instance, counts as a refusal: the service answered, but did not
    // say whether it holds the port.
    default:
        return close(Holding::Refused);
    }
}

int ReachPort(const SettingsRecord& settings, const std::string& tablePath, bool direct,
              SharedPort& shared, PortSession& session, std::string& portPath, std::string& note,
              std::string& message) {
    const std::string& port = settings.COM_PORT;
    // Stays NoService when the question is skipped (direct, or no port named), so the branches for
    // a silent or refusing Vexal at the end do not apply.
    Holding holding = Holding::NoService;
    std::string answer;
    if (!direct && !port.empty() && port != "NONE") {
        std::string path;
        // Without a table path stays empty, and the question names the port alone.
        if (!tablePath.empty()) {
            LookUpPortPath(tablePath, port, path);
        }
        holding = AskRunningVexal(shared, LockFolderPath(), port, path, SharedAnswerLimit(settings),
                                  answer);
        if (holding == Holding::Holds) {
            portPath = path;
            note = port + " is held by the running Vexal: the exchanges go through it";
            return ExitOk;
        }
        if (holding == Holding::Interrupted) {
            message = "interrupted";
            return ExitCommError;
        }
    }
    // Also tried after NoAnswer and Refused, since the port may be free all the same. With a
    // silent Vexal, a port that opens is simply used; only one that is in use ends in
    // ExitVexalNoAnswer.
    const int opened = OpenSendPort(settings, tablePath, session, portPath, message);
    if (opened != ExitPortInUse) {
        return opened;
    }
    // In use: the running Vexal is named only when it holds the port as far as can be told.
    if (holding == Holding::NoAnswer) {
        message = port + ": in use, and " + answer;
        return ExitVexalNoAnswer;
    }
    if (holding == Holding::Refused) {
        message += " (" + answer + ")";
    }
    return opened;
}

// A status without a row, Ok among them, gives ExitOk. A new refusal status therefore needs a row
// in kRefusalExits, or it would pass for an exchange that ran.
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
    // One short of the buffer, which was just filled with zeros, so a '\0' still ends the bytes
    // when kept is longer than fits.
    const std::size_t kept = std::min(reply.kept.size(), fields.replyBuffer.size() - 1);
    std::copy_n(reply.kept.begin(), kept, fields.replyBuffer.begin());
    // The frame went out one round trip ago (as near as can be told here), the last byte now.
    const int64_t now = MonotonicNs();
    // A negative round trip means there is no reply to time: writeNs is then now and lastByteNs 0.
    // Otherwise microseconds become nanoseconds: 2500 puts writeNs 2,500,000 ns before lastByteNs.
    const bool replied = reply.roundTripMicros >= 0;
    fields.writeNs = replied ? now - reply.roundTripMicros * 1000 : now;
    fields.lastByteNs = replied ? now : 0;
    // A name that ReplyEndOfName does not know becomes ReadEndTotal, so readEnd does not keep the
    // value of an earlier exchange.
    if (!ReplyEndOfName(reply.endedBy, fields.readEnd)) {
        fields.readEnd = ReadEndTotal;
    }
    settings.DELIMITER = reply.delimiter;
    settings.COM_BUF = reply.comBuf;
}
