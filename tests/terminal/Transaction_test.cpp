#include "terminal/Transaction.h"

#include "OrdinaryUser.h"
#include "TerminalTestHelpers.h"
#include "settings/SettingsGlobals.h"
#include "terminal/TerminalGlobals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Wide margin for every time bound that is a rule: the machine may be loaded.
constexpr double kMargin = 3.0;

TEST(ResponseTimeoutPasses, FollowsTheFormula) {
    struct Case {
        const char* baud;
        const char* comBuf;
        int passes;
    };
    // The rate is read as the port's time-outs read it: blanks and a sign before the digits.
    const std::vector<Case> cases = {
        {"38400", "1K", 750},  {"38400", "2K", 375},  {"38400", "6K", 125},  {"115200", "6K", 50},
        {"115200", "1K", 250}, {"9600", "1K", 3000},  {"9600", "4K", 1500},  {"0", "1K", 50},
        {"abc", "1K", 50},     {"110", "1K", 261818}, {"256000", "1K", 112}, {"1200", "6K", 4000},
        {" 9600", "1K", 3000}, {"+9600", "1K", 3000}, {"9600x", "1K", 3000}, {"-9600", "1K", 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResponseTimeoutPasses(TestSettings("CR", c.comBuf, c.baud)), c.passes)
            << c.baud << " " << c.comBuf;
    }
}

TEST(RunTransaction, RefusesWhileATransactionRuns) {
    ResetTerminalGlobals();
    PortSession session;
    session.commandText = "ID?";
    RecordingObserver screen;
    TransactionBusy = true;
    const auto start = Clock::now();
    EXPECT_EQ(RunTransaction(&screen, session, TestSettings()), StatusCommError);
    EXPECT_LT(SecondsSince(start), 1.0);
    // No worker ran: the command was not framed, nothing was shown.
    EXPECT_EQ(session.commandText, "ID?");
    EXPECT_FALSE(TransactionWorkerThread.Held());
    EXPECT_TRUE(screen.shown.empty());
    EXPECT_TRUE(TransactionBusy);
    TransactionBusy = false;

    EXPECT_EQ(RunTransaction(nullptr, session, TestSettings()), StatusCommError);
    EXPECT_FALSE(TransactionBusy);
}

TEST(RunTransaction, WithoutAPortTheReadFails) {
    ResetTerminalGlobals();
    PortSession session;
    session.commandText = "ID?";
    RecordingObserver screen;
    EXPECT_EQ(RunTransaction(&screen, session, TestSettings("CRLF")), StatusCommError);
    EXPECT_EQ(session.commandText, "ID?\r\n");
    EXPECT_EQ(session.receivedLength, -1);
    EXPECT_FALSE(TransactionBusy);
}

class TransactionDeviceTest : public DevsimTerminalTest {
protected:
    void Connect(std::string_view delimiter, std::string_view comBuf = "6K",
                 const std::vector<std::string>& options = {}) {
        ConnectDevice(session, settings, delimiter, comBuf, options);
        CurrentSettings = settings;
    }

    ResponseStatus Run(const std::string& command) {
        session.commandText = command;
        return RunTransaction(&screen, session, settings);
    }

    PortSession session;
    SettingsRecord settings;
};

TEST_F(TransactionDeviceTest, EachDelimiterFramesTheCommandAndJudgesTheReply) {
    struct Case {
        const char* delimiter;
        std::string frame;
        std::string replyText;
        int receivedLength;
    };
    const std::vector<Case> cases = {
        {"CR", "ECHO HELLO\r", "HELLO\r", 5},
        {"LF", "ECHO HELLO\n", "HELLO\r", 5},
        {"CRLF", "ECHO HELLO\r\n", "HELLO\r", 6},
        {"STX_ETX",
         "\x02"
         "ECHO HELLO\x03",
         "HELLO\r", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delimiter);
        device.stop();
        Connect(c.delimiter);
        const auto start = Clock::now();
        EXPECT_EQ(Run("ECHO HELLO"), StatusOk);
        // The worker pauses 50 ms after storing its results.
        EXPECT_GE(SecondsSince(start), 0.05);
        EXPECT_EQ(session.commandText, c.frame);
        EXPECT_EQ(session.replyText, c.replyText);
        EXPECT_EQ(session.receivedLength, c.receivedLength);
        EXPECT_EQ(session.workerStatus, 0);
        EXPECT_FALSE(TransactionBusy);
        EXPECT_FALSE(TransactionWorkerThread.Held());
    }
}

// Without a thread to spare for the worker (its user's process limit reached) the transaction
// ends at once as for a port that cannot be used, and the program runs on.
TEST_F(TransactionDeviceTest, WithoutAThreadToSpareTheTransactionIsACommError) {
    Connect("CR");
    const bool held = RunAsOrdinaryUser([this] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_NPROC, &none);
        const ResponseStatus status = Run("ECHO HELLO");
        // Nothing was framed or written: no worker ran.
        return status == StatusCommError && session.commandText == "ECHO HELLO" &&
               session.receivedLength == -1 && !TransactionBusy && !TransactionWorkerThread.Held();
    });
    EXPECT_TRUE(held);
    EXPECT_EQ(Run("ECHO HELLO"), StatusOk);
}

TEST_F(TransactionDeviceTest, RepliesOfLimitPlusOneFitAndLimitPlusTwoOverflow) {
    struct Case {
        const char* comBuf;
        int limit;
    };
    for (const Case& c : std::vector<Case>{{"1K", 1024}, {"2K", 2048}, {"6K", 6144}}) {
        SCOPED_TRACE(c.comBuf);
        device.stop();
        Connect("CR", c.comBuf);
        std::string payload;
        for (int i = 0; i <= c.limit; ++i) {
            payload.push_back("0123456789ABCDEF"[i % 16]);
        }

        // BYTES n answers n payload bytes and a CR.
        EXPECT_EQ(Run("BYTES " + std::to_string(c.limit)), StatusOk);
        EXPECT_EQ(session.receivedLength, c.limit);
        EXPECT_EQ(session.replyText, payload.substr(0, static_cast<size_t>(c.limit)) + "\r");

        EXPECT_EQ(Run("BYTES " + std::to_string(c.limit + 1)), StatusOverflow);
        EXPECT_EQ(session.workerStatus, StatusOverflow);
        EXPECT_EQ(session.receivedLength, c.limit + 1);
        EXPECT_EQ(session.replyText, payload.substr(0, static_cast<size_t>(c.limit)));
    }
}

TEST_F(TransactionDeviceTest, ReplyWithNulControlAndHighBytes) {
    Connect("CR");
    EXPECT_EQ(Run("CTRL"), StatusOk);
    EXPECT_EQ(session.replyText, "\x01\x07\x09\x11\x13\x1B\x7F\x80\xA9\xFFOK\r"s);
    EXPECT_EQ(Run("NUL"), StatusOk);
    EXPECT_EQ(session.replyText, "AB");
    EXPECT_EQ(session.receivedLength, 5);
}

TEST_F(TransactionDeviceTest, SilentDeviceTimesOutAfterThePassLimit) {
    Connect("CR", "6K"); // 115200 and "6K": the minimum of 50 counted passes
    const auto start = Clock::now();
    EXPECT_EQ(Run("SILENT"), StatusTimeout);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 0.5);
    EXPECT_LT(elapsed, 0.55 + kMargin);
    // 51 counted passes lie around two display passes (the 21st and the 42nd).
    EXPECT_EQ(screen.shown.size(), 2u);
    // The worker, blocked in its read, was ended and joined.
    EXPECT_FALSE(TransactionWorkerThread.Held());
    EXPECT_FALSE(TransactionBusy);
}

TEST_F(TransactionDeviceTest, TimeoutFollowedAtOnceByACommandThatGetsItsReply) {
    Connect("CR", "6K");
    EXPECT_EQ(Run("SILENT"), StatusTimeout);
    // The worker that was still reading has ended within the join: nothing is left to meet
    // the next transaction.
    EXPECT_FALSE(TransactionWorkerThread.Held());
    const auto start = Clock::now();
    EXPECT_EQ(Run("ECHO SECOND"), StatusOk);
    EXPECT_LT(SecondsSince(start), kMargin);
    EXPECT_EQ(session.replyText, "SECOND\r");
    EXPECT_EQ(Run("ECHO THIRD"), StatusOk);
    EXPECT_EQ(session.replyText, "THIRD\r");
}

TEST_F(TransactionDeviceTest, WithoutResponseTimeoutTheReadDecides) {
    Connect("CR", "6K");
    settings.R_TIMEOUT = "OFF";
    // A reply later than the pass limit (about 0.55 s) is still taken.
    auto start = Clock::now();
    EXPECT_EQ(Run("DELAY 1200 LATE"), StatusOk);
    EXPECT_GE(SecondsSince(start), 1.2);
    EXPECT_EQ(session.replyText, "LATE\r");

    // A silent device: the read's own total time-out ends the wait, with no data.
    session.timeouts.readTotalMultiplier = 0;
    session.timeouts.readTotalConstant = 400;
    start = Clock::now();
    EXPECT_EQ(Run("SILENT"), StatusNoData);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 0.4);
    EXPECT_LT(elapsed, 0.45 + kMargin);
}

TEST_F(TransactionDeviceTest, ShorterReadTimeoutGivesNoDataWithResponseTimeoutOn) {
    Connect("CR", "6K");
    session.timeouts.readTotalMultiplier = 0;
    session.timeouts.readTotalConstant = 150;
    EXPECT_EQ(Run("SILENT"), StatusNoData);
}

TEST_F(TransactionDeviceTest, EscHeldAbortsAndTheNextCommandWorks) {
    Connect("CR", "1K");
    settings.R_TIMEOUT = "OFF";
    screen.escape = true;
    const auto start = Clock::now();
    EXPECT_EQ(Run("SILENT"), StatusAborted);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 0.2); // Esc is looked at on the first display pass
    EXPECT_LT(elapsed, 0.21 + kMargin);
    EXPECT_EQ(screen.shown.size(), 1u);
    EXPECT_FALSE(TransactionWorkerThread.Held());

    screen.escape = false;
    EXPECT_EQ(Run("ECHO NEXT"), StatusOk);
    EXPECT_EQ(session.replyText, "NEXT\r");
}

TEST_F(TransactionDeviceTest, BusyMarkerBlinksAfterFiveDisplayPasses) {
    Connect("CR", "1K");
    settings.R_TIMEOUT = "OFF";
    CommandLine = "AB";
    CommandCursor = 0;
    screen.escapeAfterShows = 9;
    EXPECT_EQ(Run("SILENT"), StatusAborted);
    EXPECT_EQ(screen.shown,
              (std::vector<std::string>{"AB", "AB", "AB", "AB", "AB", "*B", "AB", "*B", "AB"}));

    CommandCursor = 2; // at the end the marker is appended
    screen.shown.clear();
    screen.escapeAfterShows = 7;
    EXPECT_EQ(Run("SILENT"), StatusAborted);
    EXPECT_EQ(screen.shown[5], "AB*");
}

TEST_F(TransactionDeviceTest, VanishedDeviceIsACommunicationErrorWithoutHangOrSpin) {
    Connect("CR", "1K");
    settings.R_TIMEOUT = "OFF"; // nothing but the read can end the wait
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    EXPECT_EQ(Run("VANISH"), StatusCommError);
    EXPECT_EQ(session.receivedLength, -1);
    EXPECT_EQ(Run("ECHO AGAIN"), StatusCommError);
    EXPECT_EQ(Run("ECHO AGAIN"), StatusCommError);
    const double elapsed = SecondsSince(start);
    EXPECT_LT(elapsed, kMargin);
    EXPECT_LT(ProcessCpuSeconds() - cpuStart, 0.5 + elapsed / 2);
    EXPECT_FALSE(TransactionBusy);
}

TEST_F(TransactionDeviceTest, AReadEndedUnderARunningTransactionIsACommunicationError) {
    // Something ends the worker's read while the wait still runs (the waiting side did not give
    // up): the wait ends with the read, not at a time-out that may be a minute away.
    class CancellingObserver : public RecordingObserver {
    public:
        explicit CancellingObserver(PortSession& port) : port_(port) {}
        bool EscapeHeld() override {
            CancelPortRead(port_);
            return false;
        }

    private:
        PortSession& port_;
    };
    Connect("CR", "1K");
    settings.R_TIMEOUT = "OFF"; // only the read can end the wait
    CancellingObserver cancelling(session);
    session.commandText = "SILENT";
    const auto start = Clock::now();
    EXPECT_EQ(RunTransaction(&cancelling, session, settings), StatusCommError);
    EXPECT_LT(SecondsSince(start), kMargin);
    EXPECT_EQ(session.receivedLength, -1);
    EXPECT_FALSE(TransactionBusy);
    EXPECT_FALSE(TransactionWorkerThread.Held());
}

TEST_F(TransactionDeviceTest, FrameLongerThanTheWriteLimitIsNotSent) {
    Connect("CR", "1K"); // a response time-out of several seconds
    // The frame cannot be written: the transaction ends at once with a communication error.
    const auto start = Clock::now();
    EXPECT_EQ(Run("ECHO " + std::string(1100, 'x')), StatusCommError);
    EXPECT_LT(SecondsSince(start), kMargin);
    EXPECT_EQ(session.receivedLength, -1);
    EXPECT_FALSE(TransactionBusy);
    EXPECT_EQ(Run("ECHO OK"), StatusOk) << "nothing of the long frame reached the device";
    EXPECT_EQ(session.replyText, "OK\r");
}

} // namespace
