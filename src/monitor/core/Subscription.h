// The monitor's side of the running Vexal's subscription: connect to the exchange service's
// socket, ask for the pushes, read them as they come (the socket is non-blocking: the window's
// event loop reads it when it is readable), and notice when Vexal goes. Also the watch on the
// runtime folder that tells when a Vexal serves again, so the monitor attaches without polling.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class Subscription {
public:
    Subscription() = default;
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Connects to the socket in the runtime folder and sends the subscription. False with a
    // one-line reason when no Vexal answers there.
    bool Connect(const std::string& folder, std::string& reason);
    void Close();
    int fd() const { return fd_; }
    bool attached() const { return attached_; }

    enum class Read {
        Open,   // read what there was; more may come
        Closed, // the connection ended (reason says how; closure() why)
    };
    enum class Closure {
        Ended,   // Vexal ended, or the connection broke
        Dropped, // Vexal dropped the monitor for falling behind: subscribe again at once
        Refused, // Vexal answered busy (all subscriber places taken) or refused
    };
    Closure closure() const { return closure_; }
    // Reads what the socket holds; each pushed exchange's JSON object goes to the sink.
    Read ReadAvailable(const std::function<void(std::string_view)>& sink, std::string& reason);

private:
    bool TakeMessage(std::string_view body, const std::function<void(std::string_view)>& sink,
                     std::string& reason);
    int fd_ = -1;
    bool attached_ = false; // the service said "subscribed"
    Closure closure_ = Closure::Ended;
    std::string buffer_;
};

// inotify on the runtime folder: readable when a file appears in it (the service's socket is
// made by bind). The monitor then tries to attach.
class FolderWatch {
public:
    FolderWatch() = default;
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool Watch(const std::string& folder);
    void Close();
    int fd() const { return fd_; }
    // Takes the notices; true when one of them named the service's socket.
    bool SocketAppeared();

private:
    int fd_ = -1;
};
