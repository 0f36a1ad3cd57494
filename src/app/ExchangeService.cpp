#include "app/ExchangeService.h"

#include "exchange/LineHandOver.h"
#include "exchange/RuntimeFolders.h"
#include "serial/PortNames.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "terminal/TransactionObserver.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/terminal/KeyStateTracker.h"
#include "ui/terminal/TransactionWaitFilter.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRetryMs = 10;
constexpr std::size_t kReadChunk = 4096;

// The transaction's observer while the terminal screen is closed: no command line to show; the
// wait holds the application's input as during a typed command, and Esc (held in any window of
// Vexal) aborts.
class NoWindowObserver : public TransactionObserver {
public:
    void ShowCommandLine(const std::string&) override { TransactionWaitFilter::Instance().Begin(); }
    bool EscapeHeld() override {
        TransactionWaitFilter::Instance().Pump();
        return KeyStateTracker::Instance().TakeEscapePress();
    }
    void ReportLogFull(std::string_view) override {}
    void RefreshLogView() override { TransactionWaitFilter::Instance().End(); }
    void ShowErrorBox(std::string_view, std::string_view, std::string_view) override {}
};

// Whether a service answers on the socket at path.
bool SocketAnswers(const sockaddr_un& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A listener whose backlog is full still lives (EAGAIN).
    const bool answers = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    return answers;
}

bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid();
}

// Whether two port-table paths name the same line: the same text, or two names (links) of one
// character device.
bool SamePortPath(const std::string& ours, const std::string& theirs) {
    if (ours == theirs) {
        return true;
    }
    struct stat a {};
    struct stat b {};
    return stat(ours.c_str(), &a) == 0 && stat(theirs.c_str(), &b) == 0 && S_ISCHR(a.st_mode) &&
           S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

std::string SystemError() {
    return std::strerror(errno);
}

} // namespace

ExchangeService::ExchangeService(QObject* parent) : QObject(parent) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &ExchangeService::ServeQueue);
    TypedExchanges = this;
}

ExchangeService::~ExchangeService() {
    Close();
    if (TypedExchanges == this) {
        TypedExchanges = nullptr;
    }
}

void ExchangeService::BeforeTypedExchange() {
    HandOver(kTypedSource);
}

void ExchangeService::TypedExchangeEnded(const ExchangeRecord* record, WriteResult logged) {
    lastSource_ = kTypedSource;
    ReportExchangeLog(logged);
    if (record != nullptr) {
        Push(*record, ExchangeSource::Typed);
    }
}

int ExchangeService::SubscriberCount() const {
    int count = 0;
    for (const auto& [id, client] : clients_) {
        count += client.subscriber && !client.dropping ? 1 : 0;
    }
    return count;
}

void ExchangeService::Subscribe(int id) {
    if (SubscriberCount() >= kMaxSubscribers) {
        Send(id,
             SubscriptionBusyBody("the running Vexal has " + std::to_string(kMaxSubscribers) +
                                  " subscribers already"),
             true);
        return;
    }
    Client& client = clients_.at(id);
    client.subscriber = true;
    client.in.clear();
    if (!client.out.empty()) {
        client.queued.push_back(client.out.size()); // answers to its requests before it
    }
    const std::string subscribed = FrameExchangeMessage(SubscribedBody());
    client.queued.push_back(subscribed.size());
    client.out += subscribed;
    WriteClient(id);
}

void ExchangeService::Push(const ExchangeRecord& record, ExchangeSource source) {
    std::vector<int> subscribers;
    for (const auto& [id, client] : clients_) {
        if (client.subscriber && !client.dropping) {
            subscribers.push_back(id);
        }
    }
    if (subscribers.empty()) {
        return;
    }
    const std::string message = FrameExchangeMessage(ExchangePushBody(record, source));
    for (const int id : subscribers) {
        const auto found = clients_.find(id);
        if (found == clients_.end()) {
            continue;
        }
        Client& client = found->second;
        if (client.out.size() + message.size() > kMaxSubscriberBacklog) {
            DropSubscriber(id);
            continue;
        }
        client.queued.push_back(message.size());
        client.out += message;
        WriteClient(id);
    }
}

void ExchangeService::DropSubscriber(int id) {
    Client& client = clients_.at(id);
    // The message being written goes out whole; the ones behind it are dropped.
    const std::size_t keep = client.queued.empty() ? 0 : client.queued.front();
    client.out.resize(keep);
    client.queued.clear();
    if (keep > 0) {
        client.queued.push_back(keep);
    }
    const std::string dropped =
        FrameExchangeMessage(DroppedBody("the monitor fell more than 1 MiB behind"));
    client.queued.push_back(dropped.size());
    client.out += dropped;
    client.dropping = true;
    client.closeWhenSent = true;
    client.deadline->start(1000);
    std::fprintf(stderr, "vexal: a subscriber was dropped: it fell more than 1 MiB behind\n");
    WriteClient(id);
}

void ExchangeService::HandOver(int source) {
    const int previous = lastSource_;
    lastSource_ = source;
    if (previous == kNoSource || previous == source || !Session.connected ||
        TransactionBusy.load(std::memory_order_acquire) || TransactionWorkerThread.Held()) {
        return;
    }
    // A failed read shows in the exchange that follows.
    LetLineFallQuiet(Session, std::chrono::milliseconds(kHandOverLimitMs));
}

void ExchangeService::ReportExchangeLog(const WriteResult& logged) {
    if (logged.ok) {
        logFailing_ = false;
        return;
    }
    if (logFailing_) {
        return;
    }
    logFailing_ = true;
    const QString text =
        QStringLiteral("The exchange log %1 cannot be written: %2.\nVexal tries again at every "
                       "exchange.")
            .arg(QString::fromStdString(ScreenExchangeLog.Path()),
                 QString::fromLocal8Bit(std::strerror(logged.error)));
    // Shown once the exchange is over and its lines are in the operation log.
    QTimer::singleShot(
        0, this, [text] { ShowStockMessage(text, QStringLiteral("Vexal"), StockIcon::Warning); });
}

ExchangeService::OpenResult ExchangeService::Open(const std::string& folder, std::string& reason) {
    Close();
    sockaddr_un address{};
    if (!ExchangeSocketAddress(folder, address, reason)) {
        return OpenResult::Failed;
    }
    const std::string path = address.sun_path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            reason = path + " exists and is no socket";
            return OpenResult::Failed;
        }
        if (SocketAnswers(address)) {
            reason = "another Vexal serves " + path;
            return OpenResult::LiveElsewhere;
        }
        // Left by a Vexal that was killed: nobody listens any more.
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        reason = SystemError();
        return OpenResult::Failed;
    }
    // Nobody can connect before listen(); the mode is set first, so no other user ever could.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        reason = path + ": " + SystemError();
        close(fd);
        return OpenResult::Failed;
    }
    if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &info) != 0 ||
        listen(fd, kMaxClients) != 0) {
        reason = path + ": " + SystemError();
        close(fd);
        unlink(path.c_str());
        return OpenResult::Failed;
    }
    listenFd_ = fd;
    path_ = path;
    socketInode_ = info.st_ino;
    listening_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(listening_.get(), &QSocketNotifier::activated, this, &ExchangeService::AcceptClients);
    return OpenResult::Opened;
}

void ExchangeService::Close() {
    retry_.stop();
    while (!queue_.empty()) {
        const int id = queue_.front().clientId;
        queue_.pop_front();
        Answer(id, Refusal(ExchangeStatus::Closing, "Vexal ended before the exchange ran"), true);
    }
    // What is left to send goes out as far as the peer takes it now; nobody waits for a client.
    while (!clients_.empty()) {
        const int id = clients_.begin()->first;
        WriteClient(id);
        DropClient(id);
    }
    if (listenFd_ < 0) {
        return;
    }
    listening_.reset();
    close(listenFd_);
    listenFd_ = -1;
    // Removed only when it is still ours: a later Vexal may have replaced a socket taken for
    // stale.
    struct stat info {};
    if (lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == socketInode_) {
        unlink(path_.c_str());
    }
    path_.clear();
}

void ExchangeService::AcceptClients() {
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return; // EAGAIN: all taken; other errors end this round (the notifier comes back)
        }
        const int id = nextId_++;
        Client& client = clients_[id];
        client.fd = fd;
        client.readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        client.writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        client.writable->setEnabled(false);
        client.deadline = std::make_unique<QTimer>();
        client.deadline->setSingleShot(true);
        connect(client.readable.get(), &QSocketNotifier::activated, this,
                [this, id] { ReadClient(id); });
        connect(client.writable.get(), &QSocketNotifier::activated, this,
                [this, id] { WriteClient(id); });
        connect(client.deadline.get(), &QTimer::timeout, this, [this, id] {
            const auto found = clients_.find(id);
            if (found != clients_.end() && (found->second.lingering || found->second.dropping)) {
                DropClient(id);
                return;
            }
            Answer(id, Refusal(ExchangeStatus::BadRequest, "the request was not completed in time"),
                   true);
        });
        // Connected: the first request must follow in time, so idle connections cannot keep
        // the places of the clients that would talk.
        client.deadline->start(readTimeoutMs_);
        if (!SameUser(fd)) {
            Answer(id,
                   Refusal(ExchangeStatus::Refused, "the running Vexal belongs to another user"),
                   true);
        } else if (static_cast<int>(clients_.size()) > kMaxClients) {
            Answer(id, Refusal(ExchangeStatus::Busy, "the running Vexal has too many clients"),
                   true);
        }
    }
}

void ExchangeService::ReadClient(int id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    Client& client = found->second;
    char chunk[kReadChunk];
    const ssize_t n = recv(client.fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // Gone. A request of it still queued or running keeps its turn; its reply goes nowhere.
        DropClient(id);
        return;
    }
    // A subscriber sends nothing more: what it sends is let go.
    if (n < 0 || client.lingering || client.subscriber) {
        return;
    }
    client.in.append(chunk, static_cast<std::size_t>(n));
    TakeRequests(id);
}

void ExchangeService::TakeRequests(int id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    Client& client = found->second;
    if (client.waiting || client.closeWhenSent || client.subscriber) {
        return;
    }
    std::string body;
    switch (TakeExchangeMessage(client.in, kExchangeMaxRequestBody, body)) {
    case MessageTake::Incomplete:
        // Half a message: the rest must follow within the read time-out. Before the first
        // request the deadline of the connect runs on.
        if (client.in.empty() && client.served) {
            client.deadline->stop();
        } else if (!client.deadline->isActive()) {
            client.deadline->start(readTimeoutMs_);
        }
        return;
    case MessageTake::Oversized:
        Answer(id,
               Refusal(ExchangeStatus::BadRequest, "the request is longer than " +
                                                       std::to_string(kExchangeMaxRequestBody) +
                                                       " bytes"),
               true);
        return;
    case MessageTake::Complete:
        break;
    }
    client.deadline->stop();
    client.served = true;
    ExchangeRequest request;
    std::string error;
    if (!ParseExchangeRequest(body, request, error)) {
        Answer(id, Refusal(ExchangeStatus::BadRequest, error), true);
        return;
    }
    // A frame no write would send would fail with nothing sent: refused here, with the
    // delimiter in force.
    if (request.kind == RequestKind::Exchange &&
        !FrameFitsOneWrite(FrameCommand(CurrentSettings, request.command))) {
        Answer(id,
               Refusal(ExchangeStatus::BadRequest,
                       "the command's frame with the delimiter " + CurrentSettings.DELIMITER +
                           " is longer than " + std::to_string(kMaxWriteBytes) + " bytes"),
               true);
        return;
    }
    if (request.kind == RequestKind::Subscribe) {
        Subscribe(id);
        return;
    }
    if (request.kind == RequestKind::Holds) {
        ExchangeReply reply;
        reply.status = ExchangeStatus::Ok;
        PortRefusal(request, reply);
        Answer(id, reply, false);
        return;
    }
    // The next request of this client is read once this one is answered.
    client.waiting = true;
    client.readable->setEnabled(false);
    queue_.push_back({id, std::move(request)});
    QMetaObject::invokeMethod(this, &ExchangeService::ServeQueue, Qt::QueuedConnection);
}

void ExchangeService::WriteClient(int id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    Client& client = found->second;
    while (!client.out.empty()) {
        const ssize_t n = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            client.writable->setEnabled(true);
            return;
        }
        if (n <= 0) {
            DropClient(id);
            return;
        }
        client.out.erase(0, static_cast<std::size_t>(n));
        for (auto sent = static_cast<std::size_t>(n); sent > 0 && !client.queued.empty();) {
            const std::size_t part = std::min(sent, client.queued.front());
            client.queued.front() -= part;
            sent -= part;
            if (client.queued.front() == 0) {
                client.queued.pop_front();
            }
        }
    }
    client.writable->setEnabled(false);
    if (client.closeWhenSent && !client.lingering) {
        shutdown(client.fd, SHUT_WR);
        client.lingering = true;
        client.readable->setEnabled(true);
        client.deadline->start(readTimeoutMs_);
    }
}

void ExchangeService::Answer(int id, const ExchangeReply& reply, bool thenClose) {
    Send(id, ExchangeReplyBody(reply), thenClose);
}

void ExchangeService::Send(int id, const std::string& body, bool thenClose) {
    auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    Client& client = found->second;
    client.out += FrameExchangeMessage(body);
    client.waiting = false;
    client.deadline->stop();
    if (thenClose) {
        client.closeWhenSent = true;
        client.readable->setEnabled(false);
        client.in.clear();
    }
    WriteClient(id);
    found = clients_.find(id);
    if (found != clients_.end() && found->second.out.size() > kMaxUnsentBytes) {
        // It asks and does not read: its replies would pile up here without end.
        std::fprintf(stderr,
                     "vexal: an exchange client was dropped: more than %zu KiB of its replies "
                     "were left unread\n",
                     kMaxUnsentBytes / 1024);
        DropClient(id);
        return;
    }
    if (!thenClose && clients_.count(id) != 0) {
        client.readable->setEnabled(true);
        TakeRequests(id); // a request that came with the last one
    }
}

void ExchangeService::DropClient(int id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) {
        return;
    }
    Client client = std::move(found->second);
    clients_.erase(found);
    // The notifiers go before their descriptor.
    client.readable.reset();
    client.writable.reset();
    client.deadline.reset();
    close(client.fd);
}

void ExchangeService::ServeQueue() {
    if (running_ || queue_.empty()) {
        return;
    }
    // A command of the user's runs (its wait lets events in): this request waits its turn.
    if (TransactionBusy.load(std::memory_order_acquire) ||
        TransactionWaitFilter::Instance().Active()) {
        retry_.start();
        return;
    }
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    const ExchangeReply reply = RunExchange(next.request, next.clientId);
    running_ = false;
    Answer(next.clientId, reply, false);
    if (!queue_.empty()) {
        QMetaObject::invokeMethod(this, &ExchangeService::ServeQueue, Qt::QueuedConnection);
    }
}

bool ExchangeService::PortRefusal(const ExchangeRequest& request, ExchangeReply& refusal) {
    if (!Session.connected) {
        refusal = Refusal(ExchangeStatus::NoPort, "the running Vexal has no port connected");
        return true;
    }
    if (request.port != CurrentSettings.COM_PORT) {
        refusal = Refusal(ExchangeStatus::OtherPort, "the running Vexal holds " +
                                                         CurrentSettings.COM_PORT + ", not " +
                                                         request.port);
        return true;
    }
    std::string path;
    if (!request.path.empty() &&
        LookUpPortPath(PortRoots.portTablePath, CurrentSettings.COM_PORT, path) &&
        !SamePortPath(path, request.path)) {
        refusal =
            Refusal(ExchangeStatus::OtherPort, "the running Vexal's " + CurrentSettings.COM_PORT +
                                                   " is " + path + ", not " + request.path);
        return true;
    }
    return false;
}

ExchangeReply ExchangeService::RunExchange(const ExchangeRequest& request, int clientId) {
    if (ExchangeReply refusal; PortRefusal(request, refusal)) {
        return refusal;
    }
    HandOver(clientId);
    // As a typed command: the same transaction and the same log lines; the F11 recall and the
    // command line stay the user's.
    NoWindowObserver noWindow;
    TransactionObserver* screen = screenProvider_ ? screenProvider_() : nullptr;
    TransactionObserver& observer = screen != nullptr ? *screen : noWindow;
    const SettingsRecord settings = CurrentSettings;
    Session.commandText = request.command;
    const int status =
        RunTransaction(&observer, Session, settings, TransactionMode{request.untilDelimiter});

    // The exchange log of vexal --exchange-log records it as a typed command; the reply carries
    // what the record holds.
    std::string path;
    LookUpPortPath(PortRoots.portTablePath, settings.COM_PORT, path);
    const ExchangeRecord record = RecordExchange(Session, settings, request.command, status, path);
    if (ScreenExchangeLog.IsOpen()) {
        ReportExchangeLog(ScreenExchangeLog.Append(record));
    }
    Push(record, request.source);
    ExchangeReply reply;
    reply.status = ExchangeStatusOfResponse(status);
    reply.responseStatus = status;
    reply.receivedLength = Session.receivedLength;
    reply.delimiter = settings.DELIMITER;
    reply.comBuf = settings.COM_BUF;
    reply.roundTripMicros = record.roundTripUs;
    reply.endedBy = std::string(ReplyEndName(record.replyEnd));
    reply.kept = record.replyBytes;
    if (status == StatusOk || status == StatusOverflow || status == StatusNoData) {
        reply.reply = Session.replyText;
    }
    // A full log keeps no line of it; a script is not stopped by the log-full notice.
    LogTransaction(OperationLog, request.command, status, Session.replyText, Session.receivedLength,
                   settings);
    observer.RefreshLogView();
    return reply;
}

ExchangeReply ExchangeService::Refusal(ExchangeStatus status, std::string message) {
    ExchangeReply reply;
    reply.status = status;
    reply.message = std::move(message);
    return reply;
}
