// The termios backend: the line state we build, and the read of the Windows time-out rules on a
// real pty (interval, total, full buffer, cancellation, hang-up) and against devsim.
#include "PtyPair.h"
#include "SerialTestSupport.h"
#include "serial/PortSession.h"
#include "serial/SerialGlobals.h"
#include "serial/posix/PosixPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using serialtest::NowMs;
using serialtest::PendingInput;
using serialtest::ThreadIsSleeping;
using serialtest::WaitFor;

// Upper bounds on a read's time are kept far from the time-out the read must not wait for, so
// that they hold on a loaded machine with the sanitizers: they tell which rule ended the read,
// not how fast it was. Lower bounds are the rule itself.

namespace {

// A pty reports 8N1 whatever it is told, so the fields are checked as we build them.
TEST(LineTermios, DataBitsParityAndStopBitsAsBuilt) {
    struct Case {
        const char* what;
        LineParameters params;
        tcflag_t size;
        bool parity;
        bool odd;
        bool twoStopFlag;
    };
    const Case cases[] = {
        {"8N1", {9600, 8, PortParity::None, PortStopBits::One}, CS8, false, false, false},
        {"7E1", {9600, 7, PortParity::Even, PortStopBits::One}, CS7, true, false, false},
        {"6O2", {9600, 6, PortParity::Odd, PortStopBits::Two}, CS6, true, true, true},
        {"5N1.5 is CSTOPB",
         {9600, 5, PortParity::None, PortStopBits::OneAndHalf},
         CS5,
         false,
         false,
         true},
        {"8E2", {9600, 8, PortParity::Even, PortStopBits::Two}, CS8, true, false, true},
    };
    for (const Case& c : cases) {
        // Start from the opposite of what is wanted, so every field must be set or cleared.
        termios state{};
        state.c_cflag = CS5 | PARENB | PARODD | CSTOPB | CMSPAR | CRTSCTS;
        state.c_iflag = IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | INPCK;
        state.c_oflag = OPOST | ONLCR;
        state.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        state.c_cc[VMIN] = 1;
        state.c_cc[VTIME] = 5;
        state.c_cc[VINTR] = 3;
        BuildLineTermios(state, c.params);
        EXPECT_EQ(state.c_cflag & CSIZE, c.size) << c.what;
        EXPECT_EQ((state.c_cflag & PARENB) != 0, c.parity) << c.what;
        EXPECT_EQ((state.c_cflag & PARODD) != 0, c.odd) << c.what;
        EXPECT_EQ((state.c_cflag & CSTOPB) != 0, c.twoStopFlag) << c.what;
        EXPECT_EQ(state.c_cflag & CMSPAR, 0u) << c.what;
        EXPECT_EQ(state.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD) << c.what;
        // Hardware flow control, parity checking and the control characters stay as reported.
        EXPECT_NE(state.c_cflag & CRTSCTS, 0u) << c.what;
        EXPECT_NE(state.c_iflag & INPCK, 0u) << c.what;
        EXPECT_EQ(state.c_cc[VINTR], 3) << c.what;
        EXPECT_EQ(state.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK),
                  0u)
            << c.what;
        EXPECT_EQ(state.c_oflag & OPOST, 0u) << c.what;
        EXPECT_EQ(state.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u) << c.what;
        EXPECT_EQ(state.c_cc[VMIN], 0) << c.what;
        EXPECT_EQ(state.c_cc[VTIME], 0) << c.what;
        EXPECT_EQ(cfgetospeed(&state), static_cast<speed_t>(B9600)) << c.what;
    }
}

// A pty keeps 8 data bits and no parity: every frame is taken on it, by every open (the second
// SET of the port settings window opens the port anew), and the rate still reads back.
TEST(LineTermios, APseudoTerminalTakesEveryFrameOnEveryOpen) {
    const PtyPair pty;
    const LineParameters frames[] = {
        {9600, 6, PortParity::Even, PortStopBits::Two},
        {19200, 5, PortParity::Odd, PortStopBits::OneAndHalf},
        {14400, 7, PortParity::Even, PortStopBits::One},
        {115200, 8, PortParity::None, PortStopBits::One},
    };
    for (const LineParameters& params : frames) {
        for (int open = 1; open <= 2; ++open) {
            SCOPED_TRACE(std::to_string(params.dataBits) + " data bits at " +
                         std::to_string(params.baudRate) + ", open " + std::to_string(open));
            const int fd = PosixOpenPort(pty.slavePath());
            ASSERT_GE(fd, 0);
            EXPECT_EQ(PosixConfigurePort(fd, params), kLineStateSet);
            EXPECT_EQ(PosixReadRate(fd), params.baudRate);
            EXPECT_TRUE(PosixClosePort(fd));
        }
    }
}

TEST(LineTermios, RatesWithoutAConstantLeaveTheSpeedToTermios2) {
    EXPECT_EQ(StandardSpeedOf(115200), static_cast<speed_t>(B115200));
    for (int rate : {14400, 56000, 128000, 256000}) {
        EXPECT_EQ(StandardSpeedOf(rate), 0u) << rate;
    }
}

double ThreadCpuMs() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

// A session opened on a pty the test drives, with time-outs each test chooses.
class PtyRead : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(folder.file("ports.conf"), "COM3=" + pty.slavePath() + "\n");
        PortRoots.portTablePath = folder.file("ports.conf");
        SettingsRecord settings;
        settings.COM_PORT = "COM3";
        settings.COM_BPS = "9600";
        ASSERT_TRUE(OpenPort(settings, session));
    }
    void TearDown() override {
        ClosePort(session);
        PortRoots = DiscoveryRoots{};
    }
    // Reads and reports the bytes, the result and the time taken.
    struct Outcome {
        int result = 0;
        std::string bytes;
        int64_t elapsedMs = 0;
    };
    Outcome read(int size) {
        std::vector<char> buffer(static_cast<size_t>(size));
        int received = -1;
        const int64_t start = NowMs();
        Outcome outcome;
        outcome.result = ReadPort(session, buffer.data(), size, received);
        outcome.elapsedMs = NowMs() - start;
        outcome.bytes.assign(buffer.data(), static_cast<size_t>(received));
        return outcome;
    }

    TempFolder folder;
    PtyPair pty;
    PortSession session;
};

TEST_F(PtyRead, TheFirstGapAfterDataEndsTheRead) {
    session.timeouts = {200, 0, 20000, 0, 0};
    pty.send("ABC");
    const Outcome outcome = read(100);
    EXPECT_EQ(outcome.result, kPortReadOk);
    EXPECT_EQ(outcome.bytes, "ABC");
    EXPECT_GE(outcome.elapsedMs, 199);
    EXPECT_LT(outcome.elapsedMs, 10000) << "the interval, not the 20 s total, ends it";
}

TEST_F(PtyRead, BytesWithinTheIntervalKeepTheReadGoing) {
    session.timeouts = {1000, 0, 20000, 0, 0};
    std::thread device([this] {
        for (char c : std::string("12345")) {
            pty.send(std::string(1, c));
            usleep(30000);
        }
    });
    const Outcome outcome = read(100);
    device.join();
    EXPECT_EQ(outcome.result, kPortReadOk);
    EXPECT_EQ(outcome.bytes, "12345");
}

TEST_F(PtyRead, TheTotalEndsAReadWithPartialData) {
    // Total 2 x 100 + 200 = 400 ms; the device never pauses long enough for the interval.
    session.timeouts = {30000, 2, 200, 0, 0};
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop) {
            pty.send("x");
            usleep(20000);
        }
    });
    const Outcome outcome = read(100);
    stop = true;
    device.join();
    EXPECT_EQ(outcome.result, kPortReadOk);
    EXPECT_GT(outcome.bytes.size(), 0u);
    EXPECT_LT(outcome.bytes.size(), 100u);
    EXPECT_GE(outcome.elapsedMs, 399);
    EXPECT_LT(outcome.elapsedMs, 15000) << "the total, not the 30 s interval, ends it";
}

TEST_F(PtyRead, NoDataByTheTotalIsASuccessWithNoBytes) {
    // The time-outs of 9600: 10 x 10 + 50 ms.
    const Outcome outcome = read(10);
    EXPECT_EQ(outcome.result, kPortReadOk);
    EXPECT_EQ(outcome.bytes, "");
    EXPECT_GE(outcome.elapsedMs, 149);
    EXPECT_LT(outcome.elapsedMs, 10000) << "the read ends by itself";
}

TEST_F(PtyRead, AFullBufferEndsTheReadAtOnce) {
    session.timeouts = {10000, 100, 10000, 0, 0};
    pty.send("0123456789rest");
    const Outcome outcome = read(10);
    EXPECT_EQ(outcome.result, kPortReadOk);
    EXPECT_EQ(outcome.bytes, "0123456789");
    EXPECT_LT(outcome.elapsedMs, 5000) << "not the 10 s interval";
    EXPECT_EQ(read(4).bytes, "rest") << "the rest waits for the next read";
}

TEST_F(PtyRead, CancelEndsAWaitingReadPromptly) {
    // Neither interval nor total would end this read for a minute.
    session.timeouts = {60000, 10, 60000, 0, 0};
    pty.send("CD");
    ASSERT_TRUE(WaitFor([&] { return PendingInput(session.handle) == 2; }));
    // The cancel comes once the read has taken the bytes and sleeps waiting for more.
    const pid_t readerId = serialtest::CurrentThreadId();
    std::atomic<int64_t> cancelledAt{0};
    std::thread waiter([&] {
        WaitFor([&] { return PendingInput(session.handle) == 0 && ThreadIsSleeping(readerId); });
        cancelledAt = NowMs();
        CancelPortRead(session);
    });
    const Outcome outcome = read(8191);
    const int64_t lag = NowMs() - cancelledAt;
    waiter.join();
    EXPECT_EQ(outcome.result, kPortReadCancelled);
    EXPECT_EQ(outcome.bytes, "CD") << "the bytes so far are kept";
    // Expected within about 10 ms (the recorded property); the bound only tells the cancel from
    // the minute-long time-outs.
    EXPECT_LT(lag, 10000);
    RecordProperty("cancel_lag_ms", static_cast<int>(lag));
}

TEST_F(PtyRead, ACancelStaysPendingUntilCleared) {
    session.timeouts = {60000, 10, 60000, 0, 0};
    CancelPortRead(session);
    EXPECT_EQ(read(100).result, kPortReadCancelled) << "a cancel before the read still counts";
    EXPECT_EQ(read(100).result, kPortReadCancelled);
    ClearPortCancel(session);
    session.timeouts = {0, 0, 100, 0, 0};
    const Outcome outcome = read(100);
    EXPECT_EQ(outcome.result, kPortReadOk);
    EXPECT_GE(outcome.elapsedMs, 99);
}

TEST_F(PtyRead, AHangUpFailsTheReadWithoutSpinning) {
    session.timeouts = {60000, 10, 60000, 0, 0};
    double cpuMs = 0;
    Outcome outcome;
    std::atomic<pid_t> readerId{0};
    std::thread reader([&] {
        const double before = ThreadCpuMs();
        readerId = serialtest::CurrentThreadId();
        outcome = read(8191);
        cpuMs = ThreadCpuMs() - before;
    });
    // The device hangs up while the read waits for it.
    WaitFor([&] { return readerId != 0 && ThreadIsSleeping(readerId); });
    pty.hangUp();
    reader.join();
    EXPECT_EQ(outcome.result, kPortReadFailed);
    EXPECT_TRUE(PortVanished(session));
    EXPECT_LT(outcome.elapsedMs, 10000) << "the hang-up, not the minute-long total, ends it";
    EXPECT_LT(cpuMs, 100.0) << "the wait must sleep in poll";
}

TEST_F(PtyRead, ZeroBytesRequestedReturnsAtOnce) {
    session.timeouts = {60000, 10, 60000, 0, 0};
    const Outcome outcome = read(0);
    EXPECT_EQ(outcome.result, kPortReadOk);
    EXPECT_LT(outcome.elapsedMs, 10000) << "not the minute-long time-outs";
}

TEST(ReadPortWithoutPort, Fails) {
    PortSession session;
    char buffer[4];
    int received = 7;
    EXPECT_EQ(ReadPort(session, buffer, 4, received), kPortReadFailed);
    EXPECT_EQ(received, 0);
}

// A whole exchange the way the transaction worker runs it, against the simulated device.
class DevsimExchange : public ::testing::Test {
protected:
    void open(DevsimProcess& device) {
        ASSERT_TRUE(device.ready()) << device.readyLine();
        WriteBytes(folder.file("ports.conf"), "COM7=" + folder.file("ttyV") + "\n");
        PortRoots.portTablePath = folder.file("ports.conf");
        SettingsRecord settings;
        settings.COM_PORT = "COM7";
        settings.COM_BPS = "115200";
        settings.PORT_SPEED = "HIGH";
        ASSERT_TRUE(OpenPort(settings, session));
    }
    void TearDown() override {
        ClosePort(session);
        PortRoots = DiscoveryRoots{};
    }
    // Purge, write, one read of up to 8191 bytes.
    // The worker reads 8191 bytes; a silent device would then hold it for 10 x 8191 + 50 ms.
    std::string exchange(const std::string& frame, unsigned char terminator, int* result = nullptr,
                         int size = 8191) {
        PurgePort(session);
        WritePortText(session, frame, terminator);
        std::vector<char> buffer(static_cast<size_t>(size));
        int received = 0;
        const int r = ReadPort(session, buffer.data(), size, received);
        if (result != nullptr) {
            *result = r;
        }
        return std::string(buffer.data(), static_cast<size_t>(received));
    }

    TempFolder folder;
    PortSession session;
};

TEST_F(DevsimExchange, RepliesByCommandText) {
    DevsimProcess device({"--link", folder.file("ttyV")});
    open(device);
    EXPECT_EQ(exchange("ID?\r", 13), "VEXAL DEVSIM 1.0\r");
    EXPECT_EQ(exchange("ECHO hello\r", 13), "hello\r");
    EXPECT_EQ(exchange("BYTES 20\r", 13), "0123456789ABCDEF0123\r");
    EXPECT_EQ(exchange("CTRL\r", 13), "\x01\x07\x09\x11\x13\x1B\x7F\x80\xA9\xFFOK\r");
    EXPECT_EQ(exchange("NUL\r", 13), std::string("AB\0CD\r", 6));
    EXPECT_EQ(exchange("DELAY 50 late\r", 13), "late\r");
    EXPECT_EQ(exchange("BYTES 3000\r", 13).size(), 3001u);
    int result = 0;
    const int64_t start = NowMs();
    EXPECT_EQ(exchange("SILENT\r", 13, &result, 10), "");
    EXPECT_GE(NowMs() - start, 149) << "10 x 10 + 50 ms";
    EXPECT_EQ(result, kPortReadOk);
}

TEST_F(DevsimExchange, AReplyInTwoPartsEndsAtTheGap) {
    // At 115200 the interval is 12 ms: a 300 ms pause splits the reply into two reads.
    DevsimProcess device({"--link", folder.file("ttyV")});
    open(device);
    EXPECT_EQ(exchange("SPLIT 300 abcdefgh\r", 13), "abcd");
    std::vector<char> buffer(64);
    int received = 0;
    ASSERT_EQ(ReadPort(session, buffer.data(), 64, received), kPortReadOk);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(received)), "efgh\r");
}

TEST_F(DevsimExchange, EveryDelimiterFramesCommandAndReply) {
    struct Case {
        const char* delimiter;
        std::string frame;
        unsigned char terminator;
        std::string reply;
    };
    const Case cases[] = {
        {"CR", "ID?\r", 13, "VEXAL DEVSIM 1.0\r"},
        {"LF", "ID?\n", 10, "VEXAL DEVSIM 1.0\n"},
        {"CRLF", "ID?\r\n", 10, "VEXAL DEVSIM 1.0\r\n"},
        {"STX_ETX", "\x02ID?\x03", 3, "\x02VEXAL DEVSIM 1.0\x03"},
    };
    for (const Case& c : cases) {
        DevsimProcess device({"--link", folder.file("ttyV"), "--delimiter", c.delimiter});
        open(device);
        EXPECT_EQ(exchange(c.frame, c.terminator), c.reply) << c.delimiter;
        ClosePort(session);
    }
}

TEST_F(DevsimExchange, VanishAfterNCommandsFailsTheNextRead) {
    DevsimProcess device({"--link", folder.file("ttyV"), "--vanish-after", "2", "--mode", "echo"});
    open(device);
    EXPECT_EQ(exchange("one\r", 13), "one\r");
    int result = 0;
    exchange("two\r", 13, &result);
    EXPECT_EQ(device.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder.file("ttyV"))));
    exchange("three\r", 13, &result, 10);
    EXPECT_EQ(result, kPortReadFailed);
    EXPECT_TRUE(PortVanished(session));
}

} // namespace

// The detailed read: it ends at its stop bytes as well, and says what ended it.
TEST_F(PtyRead, TheDetailedReadSaysWhatEndedIt) {
    struct Case {
        const char* what;
        PortTimeouts timeouts;
        std::string_view stopAt;
        std::string sent;
        int size;
        std::string bytes;
        int end;
    };
    const std::vector<Case> cases = {
        {"stop byte", {60000, 0, 60000, 0, 0}, "\r", "ID\r", 100, "ID\r", ReadEndStop},
        {"what follows the stop is no part of it",
         {60000, 0, 60000, 0, 0},
         "\r",
         "A\rB\r",
         100,
         "A\r",
         ReadEndStop},
        {"stop pair", {60000, 0, 60000, 0, 0}, "\r\n", "ID\r\n", 100, "ID\r\n", ReadEndStop},
        {"ETX", {60000, 0, 60000, 0, 0}, "\x03", "\x02ID\x03", 100, "\x02ID\x03", ReadEndStop},
        {"no stop bytes: the gap", {100, 0, 60000, 0, 0}, "", "ID\r", 100, "ID\r", ReadEndGap},
        {"a CR alone is no CR LF", {100, 0, 60000, 0, 0}, "\r\n", "ID\r", 100, "ID\r", ReadEndGap},
        {"silence: the total", {0, 0, 100, 0, 0}, "\r", "", 100, "", ReadEndTotal},
        // Last: it leaves the rest of what was sent on the port.
        {"full before the stop",
         {60000, 0, 60000, 0, 0},
         "\r",
         "0123456789\r",
         4,
         "0123",
         ReadEndFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.timeouts = c.timeouts;
        if (!c.sent.empty()) {
            pty.send(c.sent);
        }
        std::vector<char> buffer(static_cast<size_t>(c.size));
        int received = -1;
        ReadDetail detail;
        detail.stopAt = c.stopAt;
        EXPECT_EQ(ReadPortDetailed(session, buffer.data(), c.size, received, detail), kPortReadOk);
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(received)), c.bytes);
        EXPECT_EQ(detail.end, c.end);
        EXPECT_EQ(detail.lastByteNs > 0, !c.bytes.empty());
    }
}

TEST(DetailedRead, StopBytesSplitAcrossTwoArrivalsStillEndTheRead) {
    // A pipe: what is written is readable at once, so the test can tell when the reader has
    // taken the first part.
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    const PortTimeouts timeouts{60000, 0, 60000, 0, 0};
    ReadDetail detail;
    detail.stopAt = "\r\n";
    int result = -2;
    std::string bytes;
    std::thread reader([&] {
        std::vector<char> buffer(100);
        int received = 0;
        bool vanished = false;
        result =
            PosixReadPort(ends[0], -1, timeouts, buffer.data(), 100, received, vanished, &detail);
        bytes.assign(buffer.data(), static_cast<size_t>(received));
    });
    ASSERT_EQ(write(ends[1], "OK\r", 3), 3);
    int waiting = 1;
    while (waiting > 0) {
        ASSERT_EQ(ioctl(ends[0], FIONREAD, &waiting), 0);
        std::this_thread::yield();
    }
    ASSERT_EQ(write(ends[1], "\n", 1), 1);
    reader.join();
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(result, kPortReadOk);
    EXPECT_EQ(bytes, "OK\r\n");
    EXPECT_EQ(detail.end, ReadEndStop);
}
