// The exchange service: scripts (vexal-send) share the port the running Vexal holds. A Unix
// stream socket in the runtime folder takes requests of the same user only (SO_PEERCRED), and
// each request runs, in its turn, as one transaction through the same path as a command typed
// in the terminal screen, logged in the operation log as one. The socket and every connection
// are served by socket notifiers on the user-interface thread: nothing runs while nobody talks
// to the service, and no client can block the window (reads and writes never wait).
#pragma once

#include "exchange/ExchangeMessage.h"
#include "terminal/ExchangeLog.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class TransactionObserver;

// Also the watch of the terminal screen's typed commands (TypedExchanges): the line is handed
// over between sources and the exchange log's failures are reported for typed and script
// exchanges alike.
class ExchangeService : public QObject, public TypedExchangeWatch {
    Q_OBJECT

public:
    enum class OpenResult {
        Opened,
        LiveElsewhere, // a running service answers on the socket: it is left alone
        Failed,
    };

    // At most this many connections at once; each has at most one request waiting or running
    // (the service reads a client's next request once its reply is out), so the queue holds at
    // most this many requests.
    static constexpr int kMaxClients = 32;
    // A client must complete its first request within this time of connecting, and any later
    // request within this time of its first byte.
    static constexpr int kReadTimeoutMs = 5000;
    // A client whose unsent replies pass this many bytes (it sends requests and does not read
    // the replies) is dropped.
    static constexpr std::size_t kMaxUnsentBytes = 256 * 1024;
    // The longest the line is given to fall quiet between two sources' exchanges.
    static constexpr int kHandOverLimitMs = 1000;

    explicit ExchangeService(QObject* parent = nullptr);
    ~ExchangeService() override;

    // Opens the socket kExchangeSocketName (exchange/RuntimeFolders.h) in folder, mode 0600. A
    // socket left by a Vexal that ended without removing it is replaced. reason says why on
    // LiveElsewhere and Failed.
    OpenResult Open(const std::string& folder, std::string& reason);
    // Answers every waiting request with "closing", closes every connection and removes the
    // socket (when it is still the one this service made).
    void Close();

    bool IsOpen() const { return listenFd_ >= 0; }
    const std::string& SocketPath() const { return path_; }

    // The observer of a request's transaction: the open terminal screen, or none (then the
    // exchange runs with an observer that has no window). Called when the exchange starts.
    void SetScreenProvider(std::function<TransactionObserver*()> provider) {
        screenProvider_ = std::move(provider);
    }
    // A shorter read time-out, for tests.
    void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }

    // TypedExchangeWatch: the terminal screen's commands.
    void BeforeTypedExchange() override;
    bool WantsTypedRecord() const override { return SubscriberCount() > 0; }
    void TypedExchangeEnded(const ExchangeRecord* record, WriteResult logged) override;

    // What tests look at.
    int ClientCount() const { return static_cast<int>(clients_.size()); }
    int QueuedCount() const { return static_cast<int>(queue_.size()); }
    int SubscriberCount() const;
    bool Running() const { return running_; }

private:
    struct Client {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> readable;
        std::unique_ptr<QSocketNotifier> writable;
        std::unique_ptr<QTimer> deadline;
        std::string in;
        std::string out;
        bool waiting = false; // a request of it is queued or running
        bool served = false;  // its first request came (the connect deadline is over)
        bool closeWhenSent = false;
        // The last reply is out and the sending side shut: what still comes is read and
        // dropped until the peer closes, so the reply is never lost to a reset.
        bool lingering = false;
        // A subscriber: it gets every exchange pushed and sends nothing more.
        bool subscriber = false;
        bool dropping = false; // fell behind: its "dropped" notice goes out, then it closes
        // The sizes of the messages in out, first the one being written (subscribers).
        std::deque<std::size_t> queued;
    };
    struct Queued {
        int clientId;
        ExchangeRequest request;
    };

    void AcceptClients();
    void ReadClient(int id);
    void TakeRequests(int id);
    void WriteClient(int id);
    void Answer(int id, const ExchangeReply& reply, bool thenClose);
    // Queues one message body for the client and writes what the socket takes.
    void Send(int id, const std::string& body, bool thenClose);
    void Subscribe(int id);
    // Pushes a completed exchange to every subscriber; one that falls too far behind is
    // dropped, never waited for.
    void Push(const ExchangeRecord& record, ExchangeSource source);
    void DropSubscriber(int id);
    void DropClient(int id);
    void ServeQueue();
    ExchangeReply RunExchange(const ExchangeRequest& request, int clientId);
    // Before an exchange of source (kTypedSource or a client's id): after another source's
    // exchange the line falls quiet and is purged first.
    void HandOver(int source);
    // A failed write of the exchange log is told once (a box), until a write succeeds again.
    void ReportExchangeLog(const WriteResult& logged);
    // True with the answer when the request is not for the port Vexal holds (no port, another
    // name, another device).
    static bool PortRefusal(const ExchangeRequest& request, ExchangeReply& refusal);
    static ExchangeReply Refusal(ExchangeStatus status, std::string message);

    int listenFd_ = -1;
    std::string path_;
    unsigned long socketInode_ = 0;
    std::unique_ptr<QSocketNotifier> listening_;
    std::map<int, Client> clients_;
    int nextId_ = 1;
    std::deque<Queued> queue_;
    bool running_ = false;
    // Runs the queue again while a transaction of the user's holds it up.
    QTimer retry_;
    int readTimeoutMs_ = kReadTimeoutMs;
    static constexpr int kTypedSource = 0;
    static constexpr int kNoSource = -1;
    int lastSource_ = kNoSource;
    bool logFailing_ = false;
    std::function<TransactionObserver*()> screenProvider_;
};
