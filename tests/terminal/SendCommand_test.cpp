/*
 * Sends commands to a simulated serial device and checks what the terminal layer leaves behind:
 * log lines, result code, command line and the reply held in Session. Connect starts a new device
 * and opens the process-wide Session on it. Send then places the text in the editor globals, runs
 * SendCommandLine with the recording screen and returns just the log entries that this command
 * added. Connect refills CurrentSettings with the test defaults, so a test that changes a setting
 * has to do so after connecting.
 */
#include "terminal/OperationLog.h"

#include "TerminalTestHelpers.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/TerminalGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Real exchanges with devsim through the process's Session, as the terminal screen runs them.
class SendCommandTest : public DevsimTerminalTest {
protected:
    void Connect(std::string_view delimiter, std::string_view comBuf = "6K",
                 const std::vector<std::string>& options = {}) {
        ConnectDevice(Session, CurrentSettings, delimiter, comBuf, options);
    }

    // The lines the last command added to the log.
    Lines Send(const std::string& command) {
        // Both ends of the returned range come from LogLineCount, so the result depends neither on
        // earlier commands nor on the size of the lines container.
        const int before = OperationLog.LogLineCount;
        CommandLine = command;
        CommandCursor = static_cast<int>(command.size());
        lastResult = SendCommandLine(screen);
        return {OperationLog.lines.begin() + before,
                OperationLog.lines.begin() + OperationLog.LogLineCount};
    }

    // Starts as Busy, which no test expects here, so a check of Sent cannot pass before Send has
    // stored a result.
    SendLineResult lastResult = SendLineResult::Busy;
};

TEST_F(SendCommandTest, ReplyIsLoggedBetweenEchoAndEmptyLine) {
    Connect("CR");
    EXPECT_EQ(Send("ECHO OK"), (Lines{"[ECHO OK]\r", "OK\r", "\r"}));
    EXPECT_EQ(lastResult, SendLineResult::Sent);
    EXPECT_EQ(LastSentCommand, "ECHO OK");
    EXPECT_EQ(CommandLine, "ECHO OK"); // AUTO_CLR "OFF"
    EXPECT_GE(screen.refreshes, 1);
    EXPECT_TRUE(OperationLog.LogHasLines);
}

TEST_F(SendCommandTest, EveryDelimiterGivesTheSameLog) {
    for (const char* delimiter : {"CR", "LF", "CRLF", "STX_ETX"}) {
        SCOPED_TRACE(delimiter);
        // Connecting again ends the previous device first. The log keeps growing across the
        // rounds, which Send hides by returning new lines only.
        Connect(delimiter);
        EXPECT_EQ(Send("ID?"), (Lines{"[ID?]\r", "VEXAL DEVSIM 1.0\r", "\r"}));
    }
}

TEST_F(SendCommandTest, ControlAndHighBytesAreNamedAndTheLineIsCut) {
    Connect("CR");
    // The cut counts rendered characters, not received bytes, and may fall inside a name: the
    // first 46 characters end after <0xa9>, so the 48-character line ends in "<0" and the next one
    // is "xff>OK".
    const std::string rendered =
        "<SOH><BEL><HT><DC1><DC3><ESC><DEL><0x80><0xa9><0xff>OK"; // 54 characters
    EXPECT_EQ(Send("CTRL"),
              (Lines{"[CTRL]\r", rendered.substr(0, 48) + "\r", rendered.substr(48) + "\r", "\r"}));
}

TEST_F(SendCommandTest, NulEndsTheReplyAndLfIsKeptWithCr) {
    Connect("CR");
    EXPECT_EQ(Send("NUL"), (Lines{"[NUL]\r", "AB\r", "\r"}));
    // The CR ends the first log line; the LF behind it is still part of the reply and gets a line
    // of its own.
    EXPECT_EQ(Send("RAW 4F4B0D0A"), (Lines{"[RAW 4F4B0D0A]\r", "OK\r", "<LF>\r", "\r"}));
}

TEST_F(SendCommandTest, TimeoutThenTheNextReplyIsLoggedCorrectly) {
    Connect("CR");
    EXPECT_EQ(Send("SILENT"), (Lines{"[SILENT]\r", "Error: Response Timeout Error\r", "\r"}));
    // The worker that was waiting for the silent device must be gone before the next command, or
    // it could take that command's reply.
    EXPECT_FALSE(TransactionWorkerThread.Held());
    EXPECT_EQ(Send("ECHO SECOND"), (Lines{"[ECHO SECOND]\r", "SECOND\r", "\r"}));
}

TEST_F(SendCommandTest, EscAbortThenTheNextReplyIsLoggedCorrectly) {
    Connect("CR");
    screen.escape = true;
    EXPECT_EQ(Send("SILENT"), (Lines{"[SILENT]\r", "Warning: Aborted by ESC Key\r", "\r"}));
    screen.escape = false;
    EXPECT_EQ(Send("ECHO AFTER"), (Lines{"[ECHO AFTER]\r", "AFTER\r", "\r"}));
}

// A window that lets pending key events in while it waits may see Enter during a transaction.
class ReentrantObserver : public RecordingObserver {
public:
    bool EscapeHeld() override {
        busyOnDisplayPass.push_back(TransactionBusy.load());
        if (!tried) {
            // Set before the nested call, so that a nested transaction, if one did start, would
            // not nest again from its own display pass.
            tried = true;
            nested = SendCommandLine(*this);
        }
        return RecordingObserver::EscapeHeld();
    }
    bool tried = false;
    // Starts as Sent so that Busy can only come from the nested call.
    SendLineResult nested = SendLineResult::Sent;
    std::vector<bool> busyOnDisplayPass;
};

TEST_F(SendCommandTest, SendingDuringATransactionDoesNothing) {
    Connect("CR");
    ReentrantObserver reentrant;
    // The 300 ms delay lies between the first display pass, at about 0.2 s, and the response
    // time-out, a little over 0.5 s. A shorter delay could finish before EscapeHeld is called at
    // all; a longer one would log a time-out.
    CommandLine = "DELAY 300 LATE";
    EXPECT_EQ(SendCommandLine(reentrant), SendLineResult::Sent);
    EXPECT_TRUE(reentrant.tried);
    EXPECT_EQ(reentrant.nested, SendLineResult::Busy);
    // Compares with an all-true vector of the same length, so TransactionBusy must have been set
    // on every display pass. An empty vector would pass too, which the check of tried rules out.
    EXPECT_EQ(reentrant.busyOnDisplayPass,
              std::vector<bool>(reentrant.busyOnDisplayPass.size(), true));
    // Echo, reply and empty line of the outer command; the refused one adds nothing.
    EXPECT_EQ(OperationLog.LogLineCount, 3);
    EXPECT_EQ(OperationLog.lines[1], "LATE\r");
}

TEST_F(SendCommandTest, OverflowIsMarkedInTheLog) {
    Connect("CR", "1K");
    const Lines lines = Send("BYTES 1025");
    // Of the reply, 1024 characters are logged: 21 full lines of 48 (1008) and one of 16. With the
    // echo, the "..." mark, the error and the empty line that makes 1 + 22 + 3 = 26. The assertion
    // stops the test before a shorter log is indexed.
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[0], "[BYTES 1025]\r");
    EXPECT_EQ(lines[1], "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF\r");
    EXPECT_EQ(lines[22], "0123456789ABCDEF\r");
    EXPECT_EQ(lines[23], "...\r");
    EXPECT_EQ(lines[24], "Error: Receive Buffer Overflow > 1025 (MAX. 1024)\r");
    EXPECT_EQ(lines[25], "\r");
    // The CR after the payload counts as well: 1025 + 1 bytes overflow, while 1024 + 1 still fit.
    EXPECT_EQ(SendCommand(screen, "BYTES 1025"), StatusOverflow);
    EXPECT_EQ(SendCommand(screen, "BYTES 1024"), StatusOk);
}

TEST_F(SendCommandTest, VanishedDeviceIsLoggedAsCommunicationError) {
    Connect("CR");
    EXPECT_EQ(Send("VANISH"), (Lines{"[VANISH]\r", "Error: Communication Error\r", "\r"}));
    // The port is not reopened in between, so later commands keep failing the same way instead of
    // waiting for a time-out.
    EXPECT_EQ(Send("ECHO X"), (Lines{"[ECHO X]\r", "Error: Communication Error\r", "\r"}));
}

TEST_F(SendCommandTest, FrameThatCannotBeWrittenIsLoggedAsCommunicationError) {
    Connect("CR", "1K");
    // The frame is 5 + 1100 characters and a CR, 1106 bytes, too long to be written with a "1K"
    // buffer. The three expected lines also show that the long echo takes a single log entry,
    // unlike a long reply.
    const std::string command = "ECHO " + std::string(1100, 'x');
    const Lines lines = Send(command);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Error: Communication Error\r") << "not a response time-out";
}

TEST_F(SendCommandTest, EmptyCommandIsSentOnlyWithEnblNull) {
    Connect("CR");
    EXPECT_EQ(Send(""), Lines{});
    EXPECT_EQ(lastResult, SendLineResult::EmptyCommand);
    CurrentSettings.ENBL_NULL = "ON";
    // The frame is a lone CR; devsim answers an empty reply.
    EXPECT_EQ(Send(""), (Lines{"[]\r", "\r", "\r"}));
    EXPECT_EQ(lastResult, SendLineResult::Sent);
}

TEST_F(SendCommandTest, AutoClearEmptiesTheCommandLine) {
    Connect("CR");
    CurrentSettings.AUTO_CLR = "ON";
    // Send leaves the cursor at 6, behind the text, so it has to return to 0 together with the
    // clearing.
    Send("ECHO A");
    EXPECT_EQ(CommandLine, "");
    EXPECT_EQ(CommandCursor, 0);
    EXPECT_EQ(LastSentCommand, "ECHO A");
}

TEST_F(SendCommandTest, FullLogStillSendsAndReportsLogFull) {
    Connect("CR");
    // Leaves room for exactly one more line, which the echo of the next command takes.
    for (int i = 0; i < kLogCapacity - 1; ++i) {
        AppendLogLine(OperationLog, "x\r");
    }
    EXPECT_EQ(Send("ECHO FIRST"), Lines{"[ECHO FIRST]\r"});
    // The log had room when this command began, so losing its reply lines is not reported. The
    // report comes with the next command, which finds the log full from the start.
    EXPECT_EQ(lastResult, SendLineResult::Sent);
    EXPECT_TRUE(screen.logFullTexts.empty());

    EXPECT_EQ(Send("ECHO SECOND"), Lines{});
    EXPECT_EQ(lastResult, SendLineResult::SentLogFull);
    EXPECT_EQ(screen.logFullTexts, Lines{"Error: No remaining memory for log buffer"});
    EXPECT_EQ(Session.replyText, "SECOND\r"); // the transaction took place
}

} // namespace
