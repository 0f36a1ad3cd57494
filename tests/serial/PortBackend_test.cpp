// The port's back-end under a running exchange, on every kind of line (a device, a raw TCP
// server, an RFC 2217 server): a port released while the worker of an exchange is stuck in its
// write (the far side has stopped reading) never has that worker touch the port that comes
// next, nor the memory of the one that went; and a write cut short fails the same way on all.
#include "serial/PortConnection.h"
#include "serial/PortSession.h"

#include "ExchangeTestSupport.h"
#include "ProcessStateReset.h"
#include "PtyPair.h"
#include "Ser2netProcess.h"
#include "SerialTestSupport.h"
#include "TempFolder.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using serialtest::LineSettings;
using serialtest::QuietScreen;
using serialtest::WaitFor;

enum class Line { Device, RawTcp, Rfc2217 };

// A server on loopback that takes one client and then stops reading, so that what the client
// sends piles up until its writes block. For RFC 2217 it first takes the COM port option and
// answers every line command (the rate as 115200), as ser2net does.
class StallingServer {
public:
    explicit StallingServer(bool rfc2217) : rfc2217_(rfc2217) {
        listener_ = LoopbackSocket(port_);
        // A small receive window: the pipe is full after a few kilobytes.
        const int small = 2048;
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StallingServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        if (client_ >= 0) {
            close(client_);
        }
    }
    int port() const { return port_; }
    // Reads what the client sent so far, as a stalled device that comes back does.
    std::string Drain() {
        std::string got;
        char chunk[4096];
        ssize_t n;
        const int client = client_;
        while (client >= 0 && (n = recv(client, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
            got.append(chunk, static_cast<size_t>(n));
        }
        return got;
    }

private:
    void Serve() {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0 || !rfc2217_) {
            client_ = client;
            return;
        }
        const unsigned char answers[] = {
            255, 253, 44,                                // DO COM-PORT-OPTION
            255, 250, 44, 101, 0, 1,   194, 0, 255, 240, // SET-BAUDRATE answer: 115200
            255, 250, 44, 102, 8, 255, 240,              //
            255, 250, 44, 103, 1, 255, 240,              //
            255, 250, 44, 104, 1, 255, 240,              //
            255, 250, 44, 105, 1, 255, 240,
        };
        [[maybe_unused]] const ssize_t n = send(client, answers, sizeof answers, MSG_NOSIGNAL);
        client_ = client;
    }

    bool rfc2217_;
    int listener_ = -1;
    int port_ = 0;
    // Set once the server has said all it says.
    std::atomic<int> client_{-1};
    std::thread thread_;
};

// A raw TCP server that keeps every byte it is sent: the port that comes next.
class RecordingServer {
public:
    RecordingServer() {
        listener_ = LoopbackSocket(port_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RecordingServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::string Received() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return received_;
    }

private:
    void Serve() {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        char chunk[4096];
        ssize_t n;
        while ((n = recv(client, chunk, sizeof chunk, 0)) > 0) {
            const std::lock_guard<std::mutex> hold(mutex_);
            received_.append(chunk, static_cast<size_t>(n));
        }
        close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
};

// Writes to the open port's descriptor until the far side takes not one byte more, also once
// the bytes on their way have settled (a TCP pipe frees room as they arrive).
void FillUntilBlocked(int fd) {
    const std::string chunk(4096, 'f');
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    for (bool took = true; took;) {
        took = false;
        for (const size_t size : {4096, 256, 16, 1}) {
            for (;;) {
                const ssize_t n = write(fd, chunk.data(), size);
                if (n < 0 && errno == EAGAIN) {
                    break;
                }
                ASSERT_GT(n, 0) << "errno " << errno;
                took = true;
            }
        }
        if (took) {
            poll(nullptr, 0, 100);
        }
    }
    fcntl(fd, F_SETFL, flags);
}

const char* LineName(Line line) {
    switch (line) {
    case Line::Device:
        return "Device";
    case Line::RawTcp:
        return "RawTcp";
    case Line::Rfc2217:
        return "Rfc2217";
    }
    return "";
}

class StalledLine : public ::testing::TestWithParam<Line> {
protected:
    void SetUp() override {
        ResetProcessState();
        std::string stalledPath = device.slavePath();
        if (GetParam() != Line::Device) {
            stalling = std::make_unique<StallingServer>(GetParam() == Line::Rfc2217);
            stalledPath = std::string(GetParam() == Line::Rfc2217 ? "rfc2217" : "tcp") +
                          "://127.0.0.1:" + std::to_string(stalling->port());
        }
        WriteBytes(folder.file("ports.conf"), "COM1=" + stalledPath + "\nCOM2=tcp://127.0.0.1:" +
                                                  std::to_string(next.port()) + "\n");
        PortRoots.portTablePath = folder.file("ports.conf");
    }
    void TearDown() override {
        ResetTransactionState();
        ReleasePort(Session);
    }

    TempFolder folder;
    PtyPair device; // its master is never read: the device has stopped taking bytes
    std::unique_ptr<StallingServer> stalling;
    RecordingServer next;
    QuietScreen screen;
};

// The worker is stuck in its write when the port is released and the next one opened (the
// descriptor number comes back for the new port). It must neither write into the new port nor
// touch the released port's connection: the new port receives only what is sent to it.
TEST_P(StalledLine, AReleaseUnderARunningWriteNeverReachesTheNextPort) {
    const SettingsRecord stalled = LineSettings("COM1");
    ASSERT_TRUE(OpenPort(stalled, Session));
    FillUntilBlocked(Session.handle);
    // The write may wait long for room: the release comes well before.
    Session.timeouts.writeTotalMultiplier = 0;
    Session.timeouts.writeTotalConstant = 3000;

    bool released = false;
    screen.onWait = [&] {
        if (!released) {
            released = true;
            ReleasePort(Session);
            ASSERT_TRUE(OpenPort(LineSettings("COM2"), Session));
        }
    };
    Session.commandText = "ID?";
    EXPECT_NE(RunTransaction(&screen, Session, stalled), StatusOk);
    ASSERT_TRUE(released);
    screen.onWait = nullptr;
    // Whatever the earlier worker still does is done once it is joined.
    ResetTransactionState();

    ASSERT_TRUE(WritePortText(Session, "NEXT\r", '\r'));
    EXPECT_TRUE(WaitFor([&] { return next.Received().size() >= 5; }, 10000));
    EXPECT_EQ(next.Received(), "NEXT\r");
}

// A write the far side does not take in time fails, and nothing of it is kept to go out later:
// once the far side reads again it gets what was sent before the failed write and the next
// frame, never the failed frame's end ahead of it (the device would take it as a command).
TEST_P(StalledLine, AWriteCutShortFailsAndLeavesNothingQueued) {
    ASSERT_TRUE(OpenPort(LineSettings("COM1"), Session));
    FillUntilBlocked(Session.handle);
    const PortTimeouts normal = Session.timeouts;
    Session.timeouts.writeTotalMultiplier = 0;
    Session.timeouts.writeTotalConstant = 100;
    EXPECT_FALSE(WritePortText(Session, std::string(500, 'x') + "\r", '\r'));
    EXPECT_FALSE(PortVanished(Session));

    Session.timeouts = normal;
    std::string far;
    std::atomic<bool> sent{false};
    std::thread next([&] { sent = WritePortText(Session, "NEXT\r", '\r'); });
    const bool arrived = WaitFor(
        [&] {
            far += stalling != nullptr ? stalling->Drain() : device.receive(20);
            return far.ends_with("NEXT\r");
        },
        20000);
    next.join();
    ASSERT_TRUE(arrived) << far.size() << " bytes, ending "
                         << far.substr(far.size() - std::min<size_t>(far.size(), 20));
    EXPECT_TRUE(sent);
    EXPECT_EQ(far.find('\r'), far.size() - 1) << "the failed frame was completed after all";
}

// Without write time-outs (multiplier and constant 0) a write has no time limit: it waits for
// room as long as the far side takes, on every kind of line, and works once all went out.
TEST_P(StalledLine, AWriteWithoutTimeOutsWaitsForRoom) {
    ASSERT_TRUE(OpenPort(LineSettings("COM1"), Session));
    FillUntilBlocked(Session.handle);
    Session.timeouts.writeTotalMultiplier = 0;
    Session.timeouts.writeTotalConstant = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        sent = WritePortText(Session, "NEXT\r", '\r');
        done = true;
    });
    std::string far;
    const bool arrived = WaitFor(
        [&] {
            // The far side reads only after the write has waited a while.
            if (!done && far.empty()) {
                poll(nullptr, 0, 200);
            }
            far += stalling != nullptr ? stalling->Drain() : device.receive(20);
            return done && (!sent || far.ends_with("NEXT\r"));
        },
        20000);
    writer.join();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(arrived) << far.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(EveryBackEnd, StalledLine,
                         ::testing::Values(Line::Device, Line::RawTcp, Line::Rfc2217),
                         [](const auto& info) { return LineName(info.param); });

} // namespace
