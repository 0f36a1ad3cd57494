// The owner of the connected state on real pseudo-terminals: every operation from every state
// the program can be in, what it leaves in the session, and whether it says the state changed.
#include "SerialTestSupport.h"
#include "serial/PortConnection.h"
#include "serial/SerialGlobals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// How the session stands before the operation.
enum class Start {
    Connected,    // COM5 open and in use
    Disconnected, // nothing held
    StaleHandle,  // not connected, but the handle of an open whose configuration failed is held
};

struct Case {
    const char* name;
    Start start;
    std::function<bool(SettingsRecord&, PortSession&)> operation;
    // What the operation must return: whether the connected state differs from before, not whether
    // a handle was touched. Releasing a stale handle therefore gives false.
    bool changed;
    bool connected;
    std::string portAfter; // COM_PORT of the settings afterwards
};

SettingsRecord Settings(const std::string& port) {
    SettingsRecord settings;
    settings.COM_PORT = port;
    settings.COM_BPS = "9600";
    settings.COM_BITS = "8";
    settings.COM_PARITY = "None";
    settings.COM_STOP = "1";
    settings.PORT_SPEED = "HIGH";
    return settings;
}

// COM5 is a pty, COM7 a plain file (it opens, but has no line state to set); COM6 is in the
// table but was not discovered.
class PortConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(folder.file("plain"), "");
        // COM5 and COM6 lead to the same pty, so when COM6 fails to open it is for not being among
        // the session's names, not for its device.
        WriteBytes(folder.file("ports.conf"), "COM5=" + pty.slavePath() +
                                                  "\nCOM6=" + pty.slavePath() +
                                                  "\nCOM7=" + folder.file("plain") + "\n");
        PortRoots.portTablePath = folder.file("ports.conf");
        session.portCount = 2;
        session.portNames[0] = "COM5";
        session.portNames[1] = "COM7";
    }
    // PortRoots is global, so it is put back for the other tests in this program.
    void TearDown() override {
        ReleasePort(session);
        PortRoots = DiscoveryRoots{};
    }

    // Expects a session that holds nothing, since Disconnected does no work here. A failed ASSERT
    // only leaves this function; the calling test goes on.
    void Enter(Start start) {
        if (start == Start::Connected) {
            ASSERT_TRUE(ReopenPort(Settings("COM5"), session));
        } else if (start == Start::StaleHandle) {
            // COM7 opens but cannot be configured. OpenPort then reports failure and leaves the
            // handle in the session, which is the state wanted.
            ASSERT_FALSE(OpenPort(Settings("COM7"), session));
            ASSERT_GE(session.handle, 0);
        }
    }

    TempFolder folder;
    PtyPair pty;
    PortSession session;
};

TEST_F(PortConnectionTest, EveryOperationLeavesTheHandleHeldExactlyWhenConnected) {
    const auto release = [](SettingsRecord&, PortSession& s) { return ReleasePort(s); };
    const auto reopen = [](SettingsRecord& settings, PortSession& s) {
        return ReopenPort(settings, s);
    };
    // The port to switch to is passed apart from the settings. The cases expect COM_PORT to take
    // the new name only on success: NONE becomes COM5, while a failed switch to COM6 or COM7
    // leaves COM5.
    const auto switchTo = [](const char* port) {
        return [port](SettingsRecord& settings, PortSession& s) {
            return SwitchPort(settings, port, s);
        };
    };
    const auto reset = [](SettingsRecord& settings, PortSession& s) {
        return ResetConnection(settings, s);
    };
    const auto openNamed = [](SettingsRecord& settings, PortSession& s) {
        s.portCount = 0; // a program without a port list
        return OpenNamedPort(settings, s);
    };
    // Changes the port in the settings after the start state was entered, so the session can be
    // connected on COM5 while the settings already name COM7, as in the reset case.
    const auto onPort = [](const char* port, auto operation) {
        return [port, operation](SettingsRecord& settings, PortSession& s) {
            settings.COM_PORT = port;
            return operation(settings, s);
        };
    };
    const Case cases[] = {
        {"release a connected port", Start::Connected, release, true, false, "COM5"},
        {"release with nothing held", Start::Disconnected, release, false, false, "COM5"},
        {"release a stale handle", Start::StaleHandle, release, false, false, "COM5"},
        {"reopen from disconnected", Start::Disconnected, reopen, true, true, "COM5"},
        {"reopen the connected port", Start::Connected, reopen, false, true, "COM5"},
        {"reopen over a stale handle", Start::StaleHandle, reopen, true, true, "COM5"},
        {"reopen a port not discovered", Start::Connected, onPort("COM6", reopen), true, false,
         "COM6"},
        {"reopen a port that will not configure", Start::Disconnected, onPort("COM7", reopen),
         false, false, "COM7"},
        {"switch from disconnected", Start::Disconnected, onPort("NONE", switchTo("COM5")), true,
         true, "COM5"},
        {"switch to a port not discovered", Start::Connected, switchTo("COM6"), true, false,
         "COM5"},
        {"switch to a port that will not configure", Start::Connected, switchTo("COM7"), true,
         false, "COM5"},
        {"reset the connected port", Start::Connected, reset, false, true, "COM5"},
        {"reset when the port will no longer configure", Start::Connected, onPort("COM7", reset),
         true, false, "COM7"},
        {"reset with nothing held", Start::Disconnected, reset, false, false, "COM5"},
        {"open by name without a port list", Start::Disconnected, openNamed, true, true, "COM5"},
        {"open by name a port that will not configure", Start::StaleHandle,
         onPort("COM7", openNamed), false, false, "COM7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // openNamed sets the count to 0 in the shared session, so it is restored for each case. It
        // must be back before Enter(), which opens ports by the session's list.
        session.portCount = 2;
        // The case before may have left the port connected; releasing gives Enter() the empty
        // session it needs.
        ReleasePort(session);
        Enter(c.start);
        SettingsRecord settings = Settings("COM5");
        EXPECT_EQ(c.operation(settings, session), c.changed);
        EXPECT_EQ(PortConnected(session), c.connected);
        // Together with the line above this rules out a stale handle after any operation, even
        // where the case began with one or the configuration failed.
        EXPECT_EQ(session.handle != kNoPortHandle, c.connected);
        EXPECT_EQ(settings.COM_PORT, c.portAfter);
    }
}

// Two sessions compete for one pty. The second is refused while the first is connected, and gets
// the port once the first lets go.
TEST_F(PortConnectionTest, ReleasingLetsAnotherOpenHaveThePort) {
    ASSERT_TRUE(ReopenPort(Settings("COM5"), session));
    PortSession other;
    other.portCount = 1;
    other.portNames[0] = "COM5";
    EXPECT_FALSE(ReopenPort(Settings("COM5"), other)) << "the port is in use";
    // True also shows that the refused attempt did not disturb the first session, which was still
    // connected.
    EXPECT_TRUE(ReleasePort(session));
    EXPECT_TRUE(ReopenPort(Settings("COM5"), other));
    // TearDown releases only the fixture's session, so this one is released by hand.
    ReleasePort(other);
}

} // namespace
