// The port session on real pseudo-terminals: names, line parameters and time-outs from the
// settings texts, open/close/reset, exclusive use, the write of one frame, and the rate read back.
#include "SerialTestSupport.h"
#include "serial/PortSession.h"
#include "serial/SerialGlobals.h"
#include "serial/posix/PosixPort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class RecordingNotifier : public PortNotifier {
public:
    void ShowPortMessage(const std::string& text) override { messages.push_back(text); }
    void BeginPortWaitCursor() override {
        // Two counters, because either alone would miss an error: the depth returns to 0 only if
        // begins and ends balance, while the shown count keeps growing and proves that the cursor
        // appeared at all.
        ++waitCursorDepth;
        ++waitCursorShown;
    }
    void EndPortWaitCursor() override { --waitCursorDepth; }
    std::vector<std::string> messages;
    int waitCursorDepth = 0;
    int waitCursorShown = 0;
};

// Baseline of 8 data bits, no parity, one stop bit and the speed factor 1. A test then changes
// just the field it is about, such as PORT_SPEED, after the call.
SettingsRecord PortSettings(const std::string& port, const std::string& rate = "9600") {
    SettingsRecord settings;
    settings.COM_PORT = port;
    settings.COM_BPS = rate;
    settings.COM_BITS = "8";
    settings.COM_PARITY = "None";
    settings.COM_STOP = "1";
    settings.PORT_SPEED = "HIGH";
    return settings;
}

// One pty entered in a port table of its own as COM5, and a session that has discovered it.
class PtyPort : public ::testing::Test {
protected:
    void SetUp() override {
        // The table maps the name COM5 to the slave side of the pty. Tests rewrite this file
        // between calls to point COM5 at another device, and the next open follows the new entry.
        WriteBytes(folder.file("ports.conf"), "COM5=" + pty.slavePath() + "\n");
        PortRoots.portTablePath = folder.file("ports.conf");
        // The list of discovered names is filled by hand, so no scan of the machine's real devices
        // is needed. ConnectPort depends on it: a name missing here is refused.
        session.portCount = 1;
        session.portNames[0] = "COM5";
        SetPortNotifier(&notifier);
    }
    void TearDown() override {
        // The notifier is a member of the fixture and dies with it, so the global pointer has to
        // be cleared first. The discovery roots are global too, and would otherwise still name a
        // file in this test's temporary folder.
        SetPortNotifier(nullptr);
        PortRoots = DiscoveryRoots{};
    }

    TempFolder folder;
    PtyPair pty;
    PortSession session;
    RecordingNotifier notifier;
};

} // namespace

TEST(PortName, ValidityFollowsTheComRule) {
    struct Case {
        const char* name;
        bool valid;
    };
    // A valid name need not carry a number or lead to a device. COMA passes here although
    // PortNumber gives 0 for it, and NONE passes although ConnectPort refuses it. COM100 fails
    // because at most two characters may follow the prefix.
    const Case cases[] = {
        {"NONE", true},   {"COM1", true},    {"COMA", true},     {"COM99", true},
        {"COM", false},   {"COM100", false}, {"COM-", false},    {"COM.", false},
        {"COM1/", false}, {"com1", false},   {"", false},        {"NONE1", false},
        {"COM(", false},  {"COM/1", false},  {"COMPORT", false}, {"COM1234567890123456", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidPortName(c.name), c.valid) << c.name;
    }
}

TEST(PortName, NumberIsTheLeadingValueOfTheLastOneOrTwoCharacters) {
    struct Case {
        const char* name;
        int number;
    };
    // The value is read from the characters after COM and stops at the first non-digit: 1A gives
    // 1, A1 gives 0. Three characters, as in COM123, give 0 instead of the value of the last two.
    const Case cases[] = {{"COM7", 7},  {"COM10", 10}, {"COM99", 99}, {"COMA", 0}, {"COM1A", 1},
                          {"COMA1", 0}, {"COM", 0},    {"COM123", 0}, {"NONE", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumber(c.name), c.number) << c.name;
    }
}

TEST(PortName, InListIsExactAndBoundedByTheCount) {
    std::array<std::string, kPortNameCapacity> names;
    names[0] = "COM1";
    names[1] = "COM12";
    EXPECT_TRUE(IsPortInList("COM12", 2, names));
    // COM12 sits in the second slot, so a count of 1 hides it even though the array still holds
    // it. Zero and negative counts make the list empty.
    EXPECT_FALSE(IsPortInList("COM12", 1, names));
    EXPECT_FALSE(IsPortInList("com1", 2, names));
    EXPECT_FALSE(IsPortInList("COM1", 0, names));
    EXPECT_FALSE(IsPortInList("COM1", -3, names));
}

TEST(LineParametersFromSettings, ListedTextsAndFallbacks) {
    struct Case {
        const char* what;
        const char* bps;
        const char* bits;
        const char* parity;
        const char* stop;
        LineParameters expected;
    };
    // A text that is not listed falls back to its default without an error, so a bad setting still
    // yields a usable line: 9600, 8, None and One. The comparison is exact, which is why "odd"
    // ends as no parity.
    const Case cases[] = {
        {"defaults", "9600", "8", "None", "1", {9600, 8, PortParity::None, PortStopBits::One}},
        {"7E2", "19200", "7", "Even", "2", {19200, 7, PortParity::Even, PortStopBits::Two}},
        {"5O1.5", "110", "5", "Odd", "1.5", {110, 5, PortParity::Odd, PortStopBits::OneAndHalf}},
        {"termios2 rate",
         "56000",
         "6",
         "None",
         "1",
         {56000, 6, PortParity::None, PortStopBits::One}},
        {"unlisted texts fall back",
         "250000",
         "9",
         "Mark",
         "3",
         {9600, 8, PortParity::None, PortStopBits::One}},
        {"case matters", "9600", "8", "odd", "1", {9600, 8, PortParity::None, PortStopBits::One}},
        {"empty texts", "", "", "", "", {9600, 8, PortParity::None, PortStopBits::One}},
    };
    for (const Case& c : cases) {
        SettingsRecord settings;
        settings.COM_BPS = c.bps;
        settings.COM_BITS = c.bits;
        settings.COM_PARITY = c.parity;
        settings.COM_STOP = c.stop;
        EXPECT_EQ(ChooseLineParameters(settings), c.expected) << c.what;
    }
}

TEST(PortTimeoutArithmetic, FollowsTheRateNumberAndTheSpeedFactor) {
    struct Case {
        const char* bps;
        const char* speed;
        PortTimeouts expected;
    };
    // LOW multiplies the HIGH figures by 1.5 and drops the fraction: at 9600 the first value goes
    // from 90 to 135, at 38400 from 21 to 31 (31.5 cut). The first value shrinks as the rate grows
    // and stands at 12 for both 115200 and 500000; the other four depend on the speed factor
    // alone.
    const Case cases[] = {
        {"9600", "HIGH", {90, 10, 50, 10, 50}},
        {"9600", "LOW", {135, 15, 75, 15, 75}},
        {"19200", "HIGH", {44, 10, 50, 10, 50}},
        {"19200", "LOW", {66, 15, 75, 15, 75}},
        {"38400", "HIGH", {21, 10, 50, 10, 50}},
        {"38400", "LOW", {31, 15, 75, 15, 75}},
        {"115200", "HIGH", {12, 10, 50, 10, 50}},
        {"256000", "LOW", {18, 15, 75, 15, 75}},
        {"110", "HIGH", {7854, 10, 50, 10, 50}},
        // An unlisted number configures 9600 bits per second but keeps its own time-outs.
        {"500000", "HIGH", {12, 10, 50, 10, 50}},
        {"500000", "LOW", {18, 15, 75, 15, 75}},
        {"1000", "HIGH", {864, 10, 50, 10, 50}},
        // Any speed text but "LOW" is the factor 1.
        {"9600", "low", {90, 10, 50, 10, 50}},
        // No number in the text: no division, the time-outs of 9600.
        {"fast", "HIGH", {90, 10, 50, 10, 50}},
        {"", "LOW", {135, 15, 75, 15, 75}},
        {"0", "HIGH", {90, 10, 50, 10, 50}},
        {"-9600", "HIGH", {90, 10, 50, 10, 50}},
    };
    for (const Case& c : cases) {
        SettingsRecord settings;
        settings.COM_BPS = c.bps;
        settings.PORT_SPEED = c.speed;
        EXPECT_EQ(ComputePortTimeouts(settings), c.expected) << c.bps << " " << c.speed;
    }
}

TEST_F(PtyPort, ConnectOpensAListedPortWithItsTimeouts) {
    SettingsRecord settings = PortSettings("COM5", "19200");
    settings.PORT_SPEED = "LOW";
    ASSERT_TRUE(ConnectPort(settings, session));
    EXPECT_GE(session.handle, 0);
    // 19200 gives 44 as first value, and the factor 1.5 of LOW makes it 66. The time-outs are
    // stored in the session by the connect, so later reads and writes can use them.
    EXPECT_EQ(session.timeouts, (PortTimeouts{66, 15, 75, 15, 75}));
    EXPECT_FALSE(session.connected) << "connected belongs to the callers";
    EXPECT_TRUE(notifier.messages.empty());
    ClosePort(session);
    EXPECT_EQ(session.handle, kNoPortHandle);
}

TEST_F(PtyPort, ConnectRefusesNamesNotDiscoveredWithoutTouchingTheSession) {
    session.handle = 12345; // stands for a handle the caller still holds
    // NONE is a valid name and COM6 a well-formed one, but neither is in the session's list. The
    // refusal comes before the old handle is closed or overwritten, so a caller keeps what it had.
    EXPECT_FALSE(ConnectPort(PortSettings("NONE"), session));
    EXPECT_FALSE(ConnectPort(PortSettings("COM6"), session));
    EXPECT_EQ(session.handle, 12345);
    // The number was never opened by this test, so it is taken out again before anything could try
    // to close it.
    session.handle = kNoPortHandle;
}

TEST_F(PtyPort, OpenFailsSilentlyForANameTheTableLacksOrAMissingDevice) {
    EXPECT_FALSE(OpenPort(PortSettings("COM6"), session));
    EXPECT_EQ(session.handle, kNoPortHandle);
    // The entry now exists but its path does not, which moves the failure from the table lookup to
    // the open of the device. Both leave the session without a handle and show no message.
    WriteBytes(folder.file("ports.conf"), "COM5=" + folder.file("gone") + "\n");
    EXPECT_FALSE(OpenPort(PortSettings("COM5"), session));
    EXPECT_EQ(session.handle, kNoPortHandle);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(PtyPort, ARefusedOpenNamesTheGroupOwningTheDevice) {
    // A device node as /dev/ttyUSB0 is outside the dialout group: no permission for the user.
    const std::string node = folder.file("ttyUSB0");
    WriteBytes(node, "");
    std::string groupName;
    // Only root may give the file to a group it is not a member of. In the other branch the file
    // keeps the group it was created with, and the expected text uses that group's name, or its
    // number if the system has no name for it.
    if (const group* dialout = getgrnam("dialout"); dialout != nullptr && geteuid() == 0) {
        ASSERT_EQ(chown(node.c_str(), 0, dialout->gr_gid), 0);
        groupName = "dialout";
    } else {
        struct stat info {};
        ASSERT_EQ(stat(node.c_str(), &info), 0);
        const group* own = getgrgid(info.st_gid);
        groupName = own != nullptr ? own->gr_name : std::to_string(info.st_gid);
    }
    std::filesystem::permissions(
        node, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_write);
    // Without root the file belongs to the user running the test, whom the owner bits would let
    // in, so all bits are cleared. With root the mode 0660 is enough, since the unprivileged user
    // falls under "others".
    if (geteuid() != 0) {
        std::filesystem::permissions(node, std::filesystem::perms::none);
    }
    WriteBytes(folder.file("ports.conf"), "COM5=" + node + "\n");
    // Others need to read and enter the folder. Without that the unprivileged run would already
    // fail on the way to the node or the table, and the message about the device's group would not
    // be reached.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec);
    const std::optional<std::string> seen = serialtest::RunUnprivileged([&] {
        const bool opened = OpenPort(PortSettings("COM5"), session);
        return std::string(opened ? "opened\n" : "refused\n");
    });
    ASSERT_TRUE(seen) << "could not run as a user without root's rights";
    // The text returned by the lambda comes first, followed by the message that the refused open
    // wrote. The group appears twice, once as the owner and once in the suggested command.
    EXPECT_EQ(*seen, "refused\nvexal: no read and write access to " + node +
                         "; the device belongs to the group " + groupName +
                         ". Join it with \"sudo usermod -aG " + groupName +
                         " $USER\", then log out and in again.\n");
}

// A plain file of the test's own stands for a device that opens but is no terminal (a shared one
// such as /dev/null would have its lock taken by tests running at the same time).
TEST_F(PtyPort, OpenOfANonTerminalKeepsTheHandleForTheNextClose) {
    WriteBytes(folder.file("plain"), "");
    WriteBytes(folder.file("ports.conf"), "COM5=" + folder.file("plain") + "\n");
    // A false result does not mean that there is no handle. Here the descriptor was opened and
    // stored before the line state could not be read, so ClosePort must still run to release it.
    EXPECT_FALSE(OpenPort(PortSettings("COM5"), session));
    EXPECT_GE(session.handle, 0) << "the open succeeded, reading the line state did not";
    EXPECT_TRUE(notifier.messages.empty());
    ClosePort(session);
    EXPECT_EQ(session.handle, kNoPortHandle);
}

TEST_F(PtyPort, AHandleLeftByAFailedOpenDoesNotBlockTheNextOpen) {
    WriteBytes(folder.file("plain"), "");
    WriteBytes(folder.file("ports.conf"), "COM5=" + folder.file("plain") + "\n");
    ASSERT_FALSE(OpenPort(PortSettings("COM5"), session));
    ASSERT_GE(session.handle, 0);
    // COM5 now leads to the pty while the session still holds the descriptor of the plain file.
    // The following connect must replace that handle, and the open after it must do the same with
    // a handle on the very same device.
    WriteBytes(folder.file("ports.conf"), "COM5=" + pty.slavePath() + "\n");
    EXPECT_TRUE(ConnectPort(PortSettings("COM5"), session));
    // A flock belongs to the open file description, not to the process, so a second descriptor on
    // the same pty would be refused by the session's own lock. The old handle therefore has to be
    // closed before the new one is locked.
    ASSERT_TRUE(OpenPort(PortSettings("COM5"), session)) << "its own earlier handle is released";
    ClosePort(session);
}

TEST_F(PtyPort, SecondOpenOfAPortInUseFails) {
    ASSERT_TRUE(OpenPort(PortSettings("COM5"), session));
    // Both sessions live in one process, yet they compete like two programs, because each open
    // makes a description of its own. Closing the first releases the lock, and the same open then
    // succeeds.
    PortSession other;
    other.portCount = 1;
    other.portNames[0] = "COM5";
    // flock holds even for root, whom the kernel lets past TIOCEXCL.
    EXPECT_FALSE(OpenPort(PortSettings("COM5"), other));
    EXPECT_EQ(other.handle, kNoPortHandle);
    ClosePort(session);
    EXPECT_TRUE(OpenPort(PortSettings("COM5"), other));
    ClosePort(other);
}

TEST_F(PtyPort, ResetReopensWithNewSettingsUnderTheWaitCursor) {
    ASSERT_TRUE(OpenPort(PortSettings("COM5"), session));
    // Set by hand, since opening leaves this flag to the callers. The check after the reset shows
    // that closing and reopening inside ResetPort does not clear it.
    session.connected = true;
    SettingsRecord slow = PortSettings("COM5", "38400");
    slow.PORT_SPEED = "LOW";
    EXPECT_TRUE(ResetPort(slow, session));
    EXPECT_GE(session.handle, 0);
    // The new settings reached the stored time-outs as well as the line: 38400 gives 21, and LOW
    // turns that into 31.
    EXPECT_EQ(session.timeouts.readInterval, 31);
    EXPECT_TRUE(session.connected);
    EXPECT_EQ(notifier.waitCursorShown, 1);
    EXPECT_EQ(notifier.waitCursorDepth, 0);
    ClosePort(session);
    EXPECT_FALSE(ResetPort(slow, session)) << "nothing to reset without a handle";
}

TEST_F(PtyPort, EveryListedRateReadsBack) {
    // 14400, 56000, 128000 and 256000 have no B constant in Linux and need termios2. They stand
    // between ordinary rates on purpose for the check: 57600 follows 56000, so a custom rate left
    // on the pty would show in the next round.
    const int rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int rate : rates) {
        ASSERT_TRUE(OpenPort(PortSettings("COM5", std::to_string(rate)), session)) << rate;
        EXPECT_EQ(PosixReadRate(session.handle), rate);
        // Both directions, also after a rate of termios2 (the pty keeps its state between opens).
        EXPECT_EQ(PosixReadInputRate(session.handle), rate);
        ClosePort(session);
    }
    ASSERT_TRUE(OpenPort(PortSettings("COM5", "250000"), session));
    EXPECT_EQ(PosixReadRate(session.handle), 9600) << "an unlisted rate configures 9600";
    ClosePort(session);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(PtyPort, OpenTurnsTheLineRawWithoutSoftwareFlowControl) {
    ASSERT_TRUE(OpenPort(PortSettings("COM5"), session));
    termios state{};
    ASSERT_EQ(tcgetattr(session.handle, &state), 0);
    EXPECT_EQ(state.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(state.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(state.c_oflag & OPOST, 0u);
    // With VMIN and VTIME both 0 a read returns at once with whatever has arrived, even nothing.
    // The waiting in ReadPort thus comes from the session's time-outs and not from the terminal
    // driver.
    EXPECT_EQ(state.c_cc[VMIN], 0);
    EXPECT_EQ(state.c_cc[VTIME], 0);
    // DC1, DC3 and CR reach the reader untouched.
    pty.send("\x11\x13\r\n");
    char buffer[16];
    int received = 0;
    // Four bytes are asked for and four were sent, so the request can be filled completely. With
    // IXON left on, the first two would be swallowed as flow control, and ICRNL would turn the CR
    // into a second LF.
    EXPECT_EQ(ReadPort(session, buffer, 4, received), kPortReadOk);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(received)), "\x11\x13\r\n");
    ClosePort(session);
}

TEST_F(PtyPort, WritePortTextSendsUpToTheFirstTerminator) {
    struct Case {
        const char* what;
        std::string text;
        unsigned char terminator;
        bool result;
        std::string sent;
    };
    // 1022 bytes, so that one more character puts the terminator at byte 1023, the last position
    // that is still found. With an extra x it lands on byte 1024, and the call fails without
    // sending a part of the text.
    const std::string block(1022, 'x');
    const std::vector<Case> cases = {
        {"one frame", "ABC\r", 13, true, "ABC\r"},
        {"bytes after the first terminator stay", "A\rB\r", 13, true, "A\r"},
        {"STX/ETX frame", "\x02ID?\x03", 3, true, "\x02ID?\x03"},
        {"no terminator", "ABC", 13, false, ""},
        {"terminator at byte 1023", block + "\n", 10, true, block + "\n"},
        {"terminator at byte 1024", block + "x\n", 10, false, ""},
        {"empty text", "", 13, false, ""},
    };
    ASSERT_TRUE(OpenPort(PortSettings("COM5"), session));
    for (const Case& c : cases) {
        EXPECT_EQ(WritePortText(session, c.text, c.terminator), c.result) << c.what;
        // Reading after each case checks that a refused text put nothing on the line, and empties
        // the pty so that no bytes run into the next case. Output processing is off, so the LF
        // frame arrives without an added CR.
        EXPECT_EQ(pty.receive(100), c.sent) << c.what;
    }
    ClosePort(session);
    EXPECT_FALSE(WritePortText(session, "ABC\r", 13)) << "no port";
}

TEST_F(PtyPort, PurgeDiscardsWhatTheDeviceSentBefore) {
    ASSERT_TRUE(OpenPort(PortSettings("COM5"), session));
    pty.send("stale reply\r");
    // "stale reply" and its CR make 12 bytes. Purging before they have all arrived would discard
    // too little, and the rest would turn up in front of the fresh reply.
    ASSERT_TRUE(serialtest::WaitFor([&] { return serialtest::PendingInput(session.handle) == 12; }))
        << "the stale reply has arrived";
    EXPECT_TRUE(PurgePort(session));
    pty.send("fresh\r");
    char buffer[64];
    int received = 0;
    // Six bytes arrive for a buffer of 64. A read that ends on its time-outs with fewer bytes than
    // asked for still counts as kPortReadOk, and the caller goes by the received count.
    EXPECT_EQ(ReadPort(session, buffer, sizeof buffer, received), kPortReadOk);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(received)), "fresh\r");
    ClosePort(session);
    EXPECT_FALSE(PurgePort(session));
}

TEST_F(PtyPort, AVanishedDeviceFailsEveryLaterCallAtOnceAndClosesCleanly) {
    ASSERT_TRUE(OpenPort(PortSettings("COM5"), session));
    // Time-outs of a minute, so that failing at once stands clear of waiting them out.
    session.timeouts = {60000, 10, 60000, 0, 0};
    pty.hangUp();
    char buffer[64];
    int received = 0;
    const int64_t start = serialtest::NowMs();
    EXPECT_EQ(ReadPort(session, buffer, sizeof buffer, received), kPortReadFailed);
    EXPECT_TRUE(PortVanished(session));
    // The failure is lasting: a second read, a write, a purge and clearing the error all fail too,
    // and none of them revives the handle. The handle stays in the session until ClosePort.
    EXPECT_EQ(ReadPort(session, buffer, sizeof buffer, received), kPortReadFailed);
    EXPECT_FALSE(WritePortText(session, "ID?\r", 13));
    EXPECT_FALSE(PurgePort(session));
    EXPECT_FALSE(ClearPortError(session));
    // One read that waited out its interval would take 60000 ms, six times this limit, while a
    // slow test machine still has ample room below it.
    EXPECT_LT(serialtest::NowMs() - start, 10000) << "not the read's minute-long time-outs";
    ClosePort(session);
    EXPECT_EQ(session.handle, kNoPortHandle);
    // Without a handle there is no device that could have vanished, so a closed port is not
    // reported as a lost one.
    EXPECT_FALSE(PortVanished(session));
}
