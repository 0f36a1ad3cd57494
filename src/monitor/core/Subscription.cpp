/*
 * Keeps a stream connection to the service's Unix socket and turns its bytes into messages.
 * Connect sends the subscribe request and switches the socket to non-blocking; ReadAvailable then
 * collects bytes in buffer_, cuts out whole messages and gives each to TakeMessage, which calls
 * the sink or ends the connection with a reason. FolderWatch is separate: it reports through
 * inotify that the socket's name has appeared in the folder, the moment to call Connect again.
 */
#include "monitor/core/Subscription.h"

#include "exchange/ExchangeMessage.h"
#include "exchange/RuntimeFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A push holds the exchange log's fields of one exchange; a reply of up to 8 KiB rendered with
// control names and as hex stays well below this.
constexpr std::uint32_t kMaxPushBody = 256 * 1024;

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
bool WriteWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

Subscription::~Subscription() {
    Close();
}

// Leaves closure_ as it is, so the cause can still be asked for after the connection is gone.
void Subscription::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    attached_ = false;
    buffer_.clear();
}

// Success means only that the request was written; attached() turns true later, when the service
// confirms. fd_ is set last, so every failure leaves the object closed.
bool Subscription::Connect(const std::string& folder, std::string& reason) {
    Close();
    const std::string path = folder + "/" + std::string(kExchangeSocketName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, because the copy below includes the terminating
    // zero.
    if (folder.empty() || path.size() >= sizeof address.sun_path) {
        reason = folder.empty() ? "no runtime folder" : "the socket path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A missing socket file and one that nobody listens on both mean that no service runs. The
        // text is made before close, which may change errno.
        reason =
            errno == ENOENT || errno == ECONNREFUSED ? "no Vexal is running" : std::strerror(errno);
        close(fd);
        return false;
    }
    if (!WriteWhole(fd, FrameExchangeMessage(SubscribeRequestBody()))) {
        reason = "the running Vexal closed the connection";
        close(fd);
        return false;
    }
    // Only now, because WriteWhole takes a would-block error for a failure.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
    return true;
}

// False ends the connection; ReadAvailable then closes it. An exchange is parsed only to learn its
// kind, and the sink gets the original body.
bool Subscription::TakeMessage(std::string_view body,
                               const std::function<void(std::string_view)>& sink,
                               std::string& reason) {
    ServiceMessage message;
    std::string error;
    if (!ParseServiceMessage(body, message, error)) {
        reason = "the running Vexal sent a message that cannot be read: " + error;
        return false;
    }
    switch (message.kind) {
    case ServiceMessage::Kind::Exchange:
        sink(body);
        return true;
    case ServiceMessage::Kind::Subscribed:
        attached_ = true;
        return true;
    case ServiceMessage::Kind::Dropped:
        reason = "dropped by Vexal";
        closure_ = Closure::Dropped;
        break;
    case ServiceMessage::Kind::Answer:
        reason = "the running Vexal answered \"" + message.status + "\"";
        closure_ = Closure::Refused;
        break;
    }
    if (!message.message.empty()) {
        reason += ": " + message.message;
    }
    return false;
}

Subscription::Read Subscription::ReadAvailable(const std::function<void(std::string_view)>& sink,
                                               std::string& reason) {
    if (fd_ < 0) {
        reason = "not connected";
        return Read::Closed;
    }
    // The default for every way out; TakeMessage replaces it when the service gave a cause of its
    // own.
    closure_ = Closure::Ended;
    char chunk[65536];
    for (;;) {
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The socket is drained, which is the one way to leave the loop with the connection open.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (n <= 0) {
            // Take what came before the end first: a "dropped" notice comes last.
            std::string body;
            while (TakeExchangeMessage(buffer_, kMaxPushBody, body) == MessageTake::Complete) {
                if (!TakeMessage(body, sink, reason)) {
                    Close();
                    return Read::Closed;
                }
            }
            // Zero bytes is an orderly end. errno is read before Close can change it.
            reason = n == 0 ? "the running Vexal ended" : std::strerror(errno);
            Close();
            return Read::Closed;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        std::string body;
        for (;;) {
            // One read may hold several messages or part of one; an incomplete rest stays in
            // buffer_ until more bytes arrive.
            const MessageTake take = TakeExchangeMessage(buffer_, kMaxPushBody, body);
            if (take == MessageTake::Incomplete) {
                break;
            }
            if (take == MessageTake::Oversized || !TakeMessage(body, sink, reason)) {
                if (take == MessageTake::Oversized) {
                    reason = "the running Vexal sent a message longer than 256 KiB";
                }
                Close();
                return Read::Closed;
            }
        }
    }
    return Read::Open;
}

FolderWatch::~FolderWatch() {
    Close();
}

void FolderWatch::Close() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool FolderWatch::Watch(const std::string& folder) {
    Close();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    // IN_CREATE covers a socket made by bind, IN_MOVED_TO one renamed into place. IN_ONLYDIR makes
    // the call fail when the path is not a directory.
    if (inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        Close();
        return false;
    }
    return true;
}

// Reads until nothing is left, so old notices do not keep the descriptor readable.
bool FolderWatch::SocketAppeared() {
    bool appeared = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            return appeared;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name is padded with zeros up to len, so it is compared as a C string. Events
            // without a name have len 0.
            if (event->len > 0 && std::string_view(event->name) == kExchangeSocketName) {
                appeared = true;
            }
            // Records vary in size: the header plus len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}
