// Ports on another machine, against real servers on loopback: ser2net serving devsim in RFC 2217
// and raw mode, a server that never answers, a port nobody listens on, and a small RFC 2217
// server of the test's own for what ser2net cannot produce (a refused rate).
#include "serial/PortSession.h"

#include "DevsimProcess.h"
#include "ExchangeTestSupport.h"
#include "ProcessStateReset.h"
#include "Ser2netProcess.h"
#include "SerialTestSupport.h"
#include "TempFolder.h"
#include "serial/PortDiscovery.h"
#include "serial/RemoteAddress.h"
#include "serial/SerialGlobals.h"
#include "serial/net/RemoteConnect.h"
#include "serial/net/RemotePort.h"
#include "serial/net/RemotePresence.h"
#include "serial/posix/PortTable.h"
#include "serial/posix/PosixPort.h"
#include "settings/SettingsRecord.h"
#include "terminal/Framing.h"
#include "terminal/Transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using serialtest::LineSettings;
using serialtest::NowMs;
using serialtest::QuietScreen;

// Bound of every wait for a condition: only a broken run reaches it.
constexpr int64_t kConditionLimitMs = 20000;
// Wide margin on the time limits that are rules of the port: the machine may be loaded.
constexpr int64_t kLimitMargin = 6;

bool WaitFor(const std::function<bool()>& condition) {
    const int64_t end = NowMs() + kConditionLimitMs;
    while (!condition()) {
        if (NowMs() > end) {
            return false;
        }
        poll(nullptr, 0, 5);
    }
    return true;
}

TEST(RemoteAddress, LineFormsAndTheirDescriptions) {
    struct Case {
        const char* path;
        bool valid;
        const char* said; // for COM7 the description, else what is wrong
    };
    const std::vector<Case> cases = {
        {"rfc2217://127.0.0.1:2000", true, "RFC 2217 - 127.0.0.1:2000 (COM7)"},
        {"tcp://lab-pi.local:4001", true, "TCP - lab-pi.local:4001 (COM7)"},
        {"rfc2217://[::1]:65535", true, "RFC 2217 - [::1]:65535 (COM7)"},
        {"tcp://[fe80::1%lo]:4001", true, "TCP - [fe80::1%lo]:4001 (COM7)"},
        {"tcp://[::ffff:192.0.2.1]:4001", true, "TCP - [::ffff:192.0.2.1]:4001 (COM7)"},
        {"tcp://rack_7:1", true, "TCP - rack_7:1 (COM7)"},
        {"rfc2217://127.0.0.1", false, "no \":PORT\" after the host"},
        {"rfc2217://127.0.0.1:", false, "the port is no number from 1 to 65535"},
        {"rfc2217://:2000", false, "no host before the port"},
        {"tcp://host:0", false, "the port is no number from 1 to 65535"},
        {"tcp://host:65536", false, "the port is no number from 1 to 65535"},
        {"tcp://host:99999", false, "the port is no number from 1 to 65535"},
        {"tcp://host:20x0", false, "the port is no number from 1 to 65535"},
        {"tcp://host:2000/x", false, "the port is no number from 1 to 65535"},
        {"tcp://::1:2000", false, "an IPv6 address goes in brackets: [ADDRESS]:PORT"},
        {"tcp://[::1:2000", false, "no \"]\" after the IPv6 address"},
        {"tcp://[::1]2000", false, "no \":PORT\" after the IPv6 address"},
        {"tcp://[host]:2000", false, "no IPv6 address between the brackets"},
        {"tcp://[1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:10:11]:2000", false,
         "no IPv6 address between the brackets"},
        {"tcp://[fe80::1%]:2000", false, "no IPv6 address between the brackets"},
        {"tcp://ho st:2000", false, "the host holds a character no host name has"},
        {"RFC2217://host:2000", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RemoteAddress address;
        std::string why;
        ASSERT_EQ(ParseRemoteAddress(c.path, address, &why), c.valid);
        if (c.valid) {
            EXPECT_EQ(RemoteDescription(address, "COM7"), c.said);
        } else {
            EXPECT_TRUE(why.starts_with(c.said)) << why;
        }
    }
}

TEST(RemoteAddress, MalformedLinesStayInTheTableAndNameNoPort) {
    const std::string text = "COM2=rfc2217://127.0.0.1:2000\n"
                             "COM3=rfc2217://127.0.0.1\n"
                             "COM4=tcp://[::1]:4001\n"
                             "COM5=tcp://:4001\n";
    const PortTable table = ParsePortTable(text);
    EXPECT_EQ(FormatPortTable(table), text);
    ASSERT_NE(FindPortByName(table, "COM2"), nullptr);
    ASSERT_NE(FindPortByName(table, "COM4"), nullptr);
    EXPECT_EQ(FindPortByName(table, "COM3"), nullptr);
    EXPECT_EQ(FindPortByName(table, "COM5"), nullptr);
}

// Records the stock messages of OpenPort.
class RecordingNotifier : public PortNotifier {
public:
    void ShowPortMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

struct Outcome {
    int status = 0;
    int receivedLength = 0;
    std::string reply;
    std::string bytes;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "status " << outcome.status << ", length " << outcome.receivedLength << ", reply "
         << ::testing::PrintToString(outcome.reply) << ", bytes "
         << ::testing::PrintToString(outcome.bytes);
}

// Two devsims, one served by ser2net: the port table names the other one COM1 directly and the
// served one COM2 through the server, so what one path leaves unread never reaches the other.
class RemoteLine : public ::testing::TestWithParam<Ser2netProcess::Mode> {
protected:
    void SetUp() override {
        if (!DevsimProcess::available() || !Ser2netProcess::available()) {
            GTEST_SKIP() << "needs devsim and ser2net";
        }
        ResetProcessState();
        SetPortNotifier(&notifier);
        ASSERT_TRUE(direct.start({"--link", folder.file("ttyD")})) << direct.error();
        ASSERT_TRUE(device.start({"--link", folder.file("ttyV")})) << device.error();
        ASSERT_TRUE(server.start(folder.str(), folder.file("ttyV"), GetParam())) << server.error();
        WriteBytes(folder.file("ports.conf"),
                   "COM1=" + folder.file("ttyD") + "\nCOM2=" + server.url() + "\n");
        PortRoots.portTablePath = folder.file("ports.conf");
    }
    void TearDown() override {
        ResetTransactionState();
        ClosePort(Session);
        SetPortNotifier(nullptr);
    }

    Outcome Exchange(const std::string& port, const std::string& command) {
        const SettingsRecord settings = LineSettings(port);
        Outcome outcome;
        if (!OpenPort(settings, Session)) {
            outcome.status = 99;
            return outcome;
        }
        Session.commandText = command;
        outcome.status = RunTransaction(&screen, Session, settings);
        outcome.receivedLength = Session.receivedLength;
        outcome.reply = Session.replyText;
        if (Session.receivedLength >= 0) {
            outcome.bytes.assign(Session.replyBuffer.data(),
                                 static_cast<size_t>(Session.receivedLength) + 1);
        }
        ClosePort(Session);
        return outcome;
    }

    TempFolder folder;
    DevsimProcess direct;
    DevsimProcess device;
    Ser2netProcess server;
    RecordingNotifier notifier;
    QuietScreen screen;
};

// The network path gives every kind of reply exactly as the device itself does: the same
// status, the same bytes (CR, NUL, 0xFF and the other control and high bytes untouched by the
// Telnet escaping), a reply in two parts cut at the same gap, a silent device timing out.
TEST_P(RemoteLine, EveryReplyKindArrivesAsFromTheDeviceItself) {
    const Outcome id = Exchange("COM2", "ID?");
    EXPECT_EQ(id.status, StatusOk);
    EXPECT_EQ(id.reply, "VEXAL DEVSIM 1.0\r");
    // The second part of a split reply is left for the exchange after it, so it comes last.
    const std::vector<std::string> commands = {
        "ID?",          "ECHO HELLO",     "BYTES 3000", "CTRL", "NUL",
        "RAW FFFF410D", "DELAY 100 LATE", "SILENT",     "",     "SPLIT 300 ONE-TWO",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const Outcome direct = Exchange("COM1", command);
        const Outcome remote = Exchange("COM2", command);
        EXPECT_NE(direct.status, 99);
        EXPECT_EQ(remote, direct);
    }
    EXPECT_TRUE(notifier.messages.empty());
}

// The server stopping during an exchange ends it with a communication error instead of a hang;
// the port is then gone for every call, the line absent for discovery until the server is back.
TEST_P(RemoteLine, AServerStoppedDuringAnExchangeIsAVanishedPort) {
    const std::string path = server.url();
    WatchRemoteLines({path});
    ASSERT_TRUE(AwaitRemoteAnswers(static_cast<int>(kConditionLimitMs)));
    EXPECT_TRUE(RemoteLinePresent(path));

    const SettingsRecord settings = LineSettings("COM2");
    ASSERT_TRUE(OpenPort(settings, Session));
    EXPECT_TRUE(RemoteLinePresent(path));
    const uint64_t generation = RemotePresenceGeneration();
    screen.onWait = [this] { server.stop(); };
    Session.commandText = "DELAY 1500 LATE";
    const int64_t start = NowMs();
    EXPECT_EQ(RunTransaction(&screen, Session, settings), StatusCommError);
    EXPECT_LT(NowMs() - start, 10000);
    EXPECT_TRUE(PortVanished(Session));
    EXPECT_FALSE(PurgePort(Session));
    EXPECT_FALSE(WritePortText(Session, "ID?\r", '\r'));

    // The connection's end is announced, on the eventfd as well.
    EXPECT_TRUE(WaitFor([&] { return !RemoteLinePresent(path); }));
    EXPECT_NE(RemotePresenceGeneration(), generation);
    pollfd event{RemotePresenceEventFd(), POLLIN, 0};
    EXPECT_EQ(poll(&event, 1, 0), 1);
    ClosePort(Session);
    EXPECT_FALSE(RemoteLinePresent(path));

    screen.onWait = nullptr;
    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_TRUE(WaitFor([&] { return RemoteLinePresent(path); }));
    const Outcome back = Exchange("COM2", "ID?");
    EXPECT_EQ(back.reply, "VEXAL DEVSIM 1.0\r") << ::testing::PrintToString(back);
}

// Discovery lists the remote lines with their descriptions beside the other ports, without
// connecting to them: a line nobody serves is listed until an open of it fails, a malformed
// line never. A server that stops goes unnoticed until a connection to it fails; once it is
// back, the checks that follow the failure find it.
TEST_P(RemoteLine, DiscoveryListsTheLinesUntilAConnectionFails) {
    fs::create_directories(folder.file("sys/class/tty"));
    DiscoveryRoots roots;
    roots.sysRoot = folder.file("sys");
    roots.devRoot = folder.file("dev");
    roots.portTablePath = folder.file("ports.conf");
    const RefusingPort nobody;
    const std::string silent = "tcp://127.0.0.1:" + std::to_string(nobody.port());
    WriteBytes(roots.portTablePath, "COM1=" + folder.file("ttyD") + "\nCOM2=" + server.url() +
                                        "\nCOM3=" + silent + "\nCOM5=rfc2217://127.0.0.1\n");
    RemoteAddress address;
    ASSERT_TRUE(ParseRemoteAddress(server.url(), address));
    PortList list;
    ASSERT_TRUE(DiscoverPortList(roots, list));
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.names[1], "COM2");
    EXPECT_EQ(list.descriptions[1], RemoteDescription(address, "COM2"));
    const std::string label = GetParam() == Ser2netProcess::Mode::Rfc2217 ? "RFC 2217" : "TCP";
    EXPECT_EQ(list.descriptions[1],
              label + " - 127.0.0.1:" + std::to_string(server.port()) + " (COM2)");
    EXPECT_EQ(list.names[2], "COM3");
    EXPECT_FALSE(OpenPort(LineSettings("COM3"), Session));
    ClosePort(Session);
    ASSERT_TRUE(DiscoverPortList(roots, list));
    EXPECT_EQ(list.count, 2);

    server.stop();
    ASSERT_TRUE(DiscoverPortList(roots, list));
    EXPECT_EQ(list.count, 2);
    EXPECT_FALSE(OpenPort(LineSettings("COM2"), Session));
    ClosePort(Session);
    ASSERT_TRUE(DiscoverPortList(roots, list));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.names[0], "COM1");
    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_TRUE(WaitFor([&] { return DiscoverPortList(roots, list) && list.count == 2; }));
}

INSTANTIATE_TEST_SUITE_P(BothModes, RemoteLine,
                         ::testing::Values(Ser2netProcess::Mode::Rfc2217,
                                           Ser2netProcess::Mode::Raw),
                         [](const auto& info) {
                             return info.param == Ser2netProcess::Mode::Rfc2217 ? "Rfc2217"
                                                                                : "RawTcp";
                         });

// The line parameters travel to the server, which sets them on the device.
TEST(RemoteRfc2217, TheLineSpeedReachesTheDevice) {
    if (!DevsimProcess::available() || !Ser2netProcess::available()) {
        GTEST_SKIP() << "needs devsim and ser2net";
    }
    ResetProcessState();
    TempFolder folder;
    DevsimProcess device({"--link", folder.file("ttyV")});
    ASSERT_TRUE(device.ready()) << device.error();
    Ser2netProcess server;
    ASSERT_TRUE(server.start(folder.str(), folder.file("ttyV"), Ser2netProcess::Mode::Rfc2217))
        << server.error();
    // COM3 names the server by a name the system resolves (localhost, from /etc/hosts).
    WriteBytes(folder.file("ports.conf"), "COM2=" + server.url() + "\nCOM3=rfc2217://localhost:" +
                                              std::to_string(server.port()) + "\n");
    PortRoots.portTablePath = folder.file("ports.conf");
    // The pty's line state is shared by both of its ends: read on the device side.
    const int deviceSide = open(folder.file("ttyV").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(deviceSide, 0);
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"COM2", "19200"}, {"COM3", "57600"}, {"COM2", "2400"}};
    for (const auto& [port, rate] : steps) {
        SCOPED_TRACE(port + " " + rate);
        ASSERT_TRUE(OpenPort(LineSettings(port, rate), Session));
        EXPECT_EQ(PosixReadRate(deviceSide), std::stoi(rate));
        ClosePort(Session);
    }
    close(deviceSide);
}

// A small RFC 2217 server that takes the option and answers every line command, reporting
// the rate it was given as another one: a server that refuses the rate.
class RateRefusingServer {
public:
    RateRefusingServer() {
        listener_ = LoopbackSocket(port_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RateRefusingServer() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

private:
    void Serve() {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        // DO COM-PORT-OPTION, then the answers 101 (rate 1200) to 105.
        const unsigned char answers[] = {
            255, 253, 44,                                  //
            255, 250, 44, 101, 0, 0,   4,   176, 255, 240, // SET-BAUDRATE answer: 1200
            255, 250, 44, 102, 8, 255, 240,                //
            255, 250, 44, 103, 1, 255, 240,                //
            255, 250, 44, 104, 1, 255, 240,                //
            255, 250, 44, 105, 1, 255, 240,
        };
        [[maybe_unused]] const ssize_t n = send(client, answers, sizeof answers, MSG_NOSIGNAL);
        char sink[256];
        while (recv(client, sink, sizeof sink, 0) > 0) {
        }
        close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(RemoteRfc2217, ARefusedRateIsTheFailedLineStatePath) {
    ResetProcessState();
    TempFolder folder;
    RateRefusingServer server;
    WriteBytes(folder.file("ports.conf"),
               "COM2=rfc2217://127.0.0.1:" + std::to_string(server.port()) + "\n");
    PortRoots.portTablePath = folder.file("ports.conf");
    RecordingNotifier notifier;
    SetPortNotifier(&notifier);
    EXPECT_FALSE(OpenPort(LineSettings("COM2", "19200"), Session));
    SetPortNotifier(nullptr);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Failed to set serial port state"});
    // The connection stays with the session until the next close, as a device handle does.
    EXPECT_GE(Session.handle, 0);
    ClosePort(Session);
    EXPECT_EQ(Session.handle, kNoPortHandle);
}

// Servers that cannot be reached: the open fails silently within its limit, and the line is
// absent for discovery.
TEST(RemoteOpen, UnreachableServersFailWithinTheLimit) {
    ResetProcessState();
    TempFolder folder;
    SilentServer silent;
    const RefusingPort refusing;
    // A listener whose queue is full and never accepts: further connects get no answer, as an
    // address that does not route.
    int fullPort = 0;
    const int full = LoopbackSocket(fullPort, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(fullPort));
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    struct Case {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"accepts and never negotiates", "rfc2217://127.0.0.1:" + std::to_string(silent.port())},
        {"refuses", "rfc2217://127.0.0.1:" + std::to_string(refusing.port())},
        {"refuses raw", "tcp://127.0.0.1:" + std::to_string(refusing.port())},
        {"does not answer", "rfc2217://127.0.0.1:" + std::to_string(fullPort)},
        {"does not answer raw", "tcp://127.0.0.1:" + std::to_string(fullPort)},
    };
    RecordingNotifier notifier;
    SetPortNotifier(&notifier);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder.file("ports.conf"), "COM2=" + c.path + "\n");
        PortRoots.portTablePath = folder.file("ports.conf");
        const int64_t start = NowMs();
        EXPECT_FALSE(OpenPort(LineSettings("COM2"), Session));
        EXPECT_LT(NowMs() - start, kRemoteOpenLimitMs * kLimitMargin);
        EXPECT_EQ(Session.handle, kNoPortHandle);
        ClosePort(Session);
    }
    SetPortNotifier(nullptr);
    EXPECT_TRUE(notifier.messages.empty());
    for (const int filler : fillers) {
        close(filler);
    }
    close(full);
}

// A loopback server that refuses every connect until it starts listening, then takes each one
// and keeps it, counting them: what a presence check costs the far side (ser2net opens its
// device for each).
// A name's look-up runs on a thread of its own; without a thread to spare (its user's process
// limit reached) the connect fails as for a name that does not resolve, and the program runs on.
TEST(RemoteOpen, ALookUpWithoutAThreadToSpareFailsAsAnUnknownName) {
    const std::optional<std::string> outcome = serialtest::RunUnprivileged([] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_NPROC, &none);
        RemoteAddress address;
        ParseRemoteAddress("tcp://localhost:1", address);
        try {
            const ConnectResult result = ConnectWithin(address, MonotonicNs() + 1000 * kNsPerMs);
            return std::to_string(result.fd) + " " + std::to_string(result.error);
        } catch (const std::exception& e) {
            return std::string("an exception: ") + e.what();
        }
    });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, "-1 " + std::to_string(EHOSTUNREACH));
}

class LateServer {
public:
    LateServer() { fd_ = LoopbackSocket(port_); }
    ~LateServer() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
        for (const int client : clients_) {
            close(client);
        }
        close(fd_);
    }
    int port() const { return port_; }
    std::string url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    int Connections() const { return connections_; }
    void Listen() {
        listen(fd_, 8);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = accept(fd_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                clients_.push_back(client);
                ++connections_;
            }
        });
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::vector<int> clients_; // the accepting thread's until it is joined
    std::thread thread_;
};

// The CPU time this process used, in milliseconds.
int64_t ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

class RemotePresence : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        fs::create_directories(folder.file("sys/class/tty"));
        roots.sysRoot = folder.file("sys");
        roots.devRoot = folder.file("dev");
        roots.portTablePath = folder.file("ports.conf");
        PortRoots.portTablePath = roots.portTablePath;
    }
    void TearDown() override {
        ClosePort(Session);
        SetNameLookup(nullptr);
    }
    std::vector<std::string> Listed() {
        PortList list;
        EXPECT_TRUE(DiscoverPortList(roots, list));
        return std::vector<std::string>(list.names.begin(), list.names.begin() + list.count);
    }
    // The wait in which a checker that checks lines nobody asked about would have checked.
    static void CheckIntervalPasses() { poll(nullptr, 0, kRemoteCheckIntervalMs + 500); }

    TempFolder folder;
    DiscoveryRoots roots;
};

using Names = std::vector<std::string>;

// Nothing connects to a line to list it; a failed open makes it absent, and only then is it
// checked, until its server takes a check, and never again after that.
TEST_F(RemotePresence, ALineIsCheckedOnlyAfterAConnectionToItFailed) {
    LateServer server;
    WriteBytes(roots.portTablePath, "COM2=" + server.url() + "\n");
    EXPECT_EQ(Listed(), Names{"COM2"});
    CheckIntervalPasses();
    EXPECT_EQ(Listed(), Names{"COM2"});

    EXPECT_FALSE(OpenPort(LineSettings("COM2"), Session));
    EXPECT_EQ(Session.openError, ECONNREFUSED);
    ClosePort(Session);
    EXPECT_EQ(Listed(), Names{});
    server.Listen();
    EXPECT_TRUE(WaitFor([&] { return Listed() == Names{"COM2"}; }));
    EXPECT_EQ(server.Connections(), 1) << "the check that found it";
    CheckIntervalPasses();
    EXPECT_EQ(server.Connections(), 1) << "a line that answered is not checked";

    // An open that works and a release of a line alive leave it present, unchecked.
    ASSERT_TRUE(OpenPort(LineSettings("COM2"), Session));
    ClosePort(Session);
    EXPECT_EQ(Listed(), Names{"COM2"});
    EXPECT_TRUE(WaitFor([&] { return server.Connections() == 2; }));
    CheckIntervalPasses();
    EXPECT_EQ(server.Connections(), 2);
}

// A program Vexal starts (the web browser of its About box) inherits no connection to a port's
// server: every descriptor of the process connected to it closes on exec, the watch of the
// connection in use as well as the port's own.
TEST_F(RemotePresence, NoConnectionToTheServerOutlivesAnExec) {
    LateServer server;
    server.Listen();
    WriteBytes(roots.portTablePath, "COM2=" + server.url() + "\n");
    EXPECT_EQ(Listed(), Names{"COM2"});
    ASSERT_TRUE(OpenPort(LineSettings("COM2"), Session));
    int connected = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != server.port()) {
            continue;
        }
        ++connected;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    }
    EXPECT_EQ(connected, 2) << "the port's socket and the watch of it";
}

// Lines that name one server (the same address, or written with blanks around it) share one
// answer and one check, and the checker sleeps between checks instead of spinning.
TEST_F(RemotePresence, LinesOfOneServerShareOneCheckAndTheCheckerSleeps) {
    LateServer server;
    WriteBytes(roots.portTablePath, "COM40=" + server.url() + "\nCOM41=" + server.url() +
                                        "\nCOM42 = \t" + server.url() + " \n");
    EXPECT_EQ(Listed(), (Names{"COM40", "COM41", "COM42"}));
    EXPECT_FALSE(OpenPort(LineSettings("COM41"), Session));
    ClosePort(Session);
    EXPECT_EQ(Listed(), Names{});

    const int64_t cpuBefore = ProcessCpuMs();
    const int64_t wallBefore = NowMs();
    CheckIntervalPasses();
    const int64_t cpu = ProcessCpuMs() - cpuBefore;
    const int64_t wall = NowMs() - wallBefore;
    EXPECT_LT(cpu * 4, wall) << cpu << " ms of CPU in " << wall << " ms: the checker spins";

    server.Listen();
    EXPECT_TRUE(WaitFor([&] { return Listed() == Names{"COM40", "COM41", "COM42"}; }));
    // The kernel completes the check's connection before the server's thread accepts it.
    EXPECT_TRUE(WaitFor([&] { return server.Connections() > 0; }));
    EXPECT_EQ(server.Connections(), 1);
}

// Name look-ups run side by side, each with its own time limit: names that never answer hold
// up only their own lines, and a check of every line ends within one check's limit.
TEST_F(RemotePresence, SlowNamesHoldUpOnlyTheirOwnLines) {
    // Shared with the look-ups, which end on their own threads after the test has gone.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
    };
    const auto gate = std::make_shared<Gate>();
    SetNameLookup([gate](const std::string& host, const std::string& port, const addrinfo& hints,
                         addrinfo** answer) {
        if (host.starts_with("slow")) {
            std::unique_lock<std::mutex> hold(gate->mutex);
            gate->released.wait(hold, [&gate] { return gate->release; });
            return EAI_AGAIN;
        }
        return getaddrinfo(host.c_str(), port.c_str(), &hints, answer);
    });
    LateServer server;
    server.Listen();
    std::string table;
    for (int i = 1; i <= 4; ++i) {
        table += "COM" + std::to_string(i) + "=tcp://slow" + std::to_string(i) + ".test:4001\n";
    }
    table += "COM7=tcp://localhost:" + std::to_string(server.port()) + "\n";
    WriteBytes(roots.portTablePath, table);
    EXPECT_EQ(Listed(), (Names{"COM1", "COM2", "COM3", "COM4", "COM7"}));

    // One after another the slow names would take four check limits before localhost's turn.
    EXPECT_TRUE(CheckRemotePorts(kRemoteCheckLimitMs * 3));
    EXPECT_EQ(Listed(), Names{"COM7"});
    EXPECT_EQ(server.Connections(), 1);
    {
        const std::lock_guard<std::mutex> hold(gate->mutex);
        gate->release = true;
    }
    gate->released.notify_all();
}

} // namespace
