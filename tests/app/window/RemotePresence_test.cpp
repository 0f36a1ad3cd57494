// A port on another machine in the main window: ser2net serving devsim over RFC 2217 on
// loopback connects at start-up, its server stopping gives the vanished-port report, and its
// server starting again gives the reconnect offer.
#include "AppWindowTest.h"

#include "DevsimProcess.h"
#include "Ser2netProcess.h"
#include "app/CVexalDlg.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The presence checks run every two seconds a line; a broken run ends here.
constexpr int kPresenceLimitMs = 20000;

// The chain is built from the far end: devsim creates the link ttyR, ser2net serves that link, and
// the port table maps COM7 to the server's URL. Each step needs the path or URL of the one before.
// The test stops only the server; the device behind it keeps running.
class RemotePresenceTest : public AppWindowTest {
protected:
    void SetUp() override {
        AppWindowTest::SetUp();
        if (!DevsimProcess::available() || !Ser2netProcess::available()) {
            GTEST_SKIP() << "needs devsim and ser2net";
        }
        ASSERT_TRUE(device_.start({"--link", temp_.file("ttyR")})) << device_.error();
        ASSERT_TRUE(server_.start(temp_.str(), temp_.file("ttyR"), Ser2netProcess::Mode::Rfc2217))
            << server_.error();
        MakeConfigFolder();
        // The temporary stream is closed at the end of this statement, so the table is complete on
        // disk before the program starts.
        std::ofstream(PortTable()) << "COM7=" << server_.url() << "\n";
    }
    // GoogleTest calls this after a skipped SetUp too, so stop() must also cope with a server that
    // was never started.
    void TearDown() override {
        server_.stop();
        AppWindowTest::TearDown();
    }

    // Members are destroyed in reverse order, so the server goes before the device it serves.
    DevsimProcess device_;
    Ser2netProcess server_;
};

TEST_F(RemotePresenceTest, AServerThatStopsAndReturnsIsAVanishedPortAndAReconnectOffer) {
    WriteIni({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}});
    EXPECT_EQ(Start(), (QStringList{QStringLiteral("[splash]"),
                                    QStringLiteral("[Vexal : Infomation] Successfully Connected "
                                                   "to \"COM7\".")}));
    EXPECT_TRUE(Session.connected);
    // An assertion, because the next line reads the first description.
    ASSERT_EQ(Session.portCount, 1);
    EXPECT_EQ(PortDescriptions[0], "RFC 2217 - " + server_.url().substr(10) + " (COM7)");

    {
        // The boxes come from the periodic presence check during the wait, so the script must
        // exist before the server stops.
        ModalScript script;
        server_.stop();
        // The limit of 20000 ms leaves room for about ten checks at one every two seconds.
        ASSERT_TRUE(
            RunUntil([&] { return dialog_->windowTitle() == QStringLiteral("Vexal   (COM7-NC)"); },
                     kPresenceLimitMs));
        EXPECT_EQ(
            script.Seen(),
            (QStringList{QStringLiteral("[Vexal : Infomation] COM port list has been updated."),
                         QStringLiteral("[Vexal : Error   ]   \"COM7\" is not available. / "
                                        "Check \"Detailed COM Port List\".")}));
        EXPECT_FALSE(Session.connected);
        // The handle must be reset as well as the flag, or later code could use a descriptor that
        // is no longer valid.
        EXPECT_EQ(Session.handle, kNoPortHandle);
    }

    ModalScript offer;
    // The port table still holds the URL written in SetUp, so the server has to return at the same
    // one.
    ASSERT_TRUE(server_.restart()) << server_.error();
    ASSERT_TRUE(RunUntil([&] { return dialog_->windowTitle() == QStringLiteral("Vexal   (COM7)"); },
                         kPresenceLimitMs));
    EXPECT_EQ(offer.Seen(),
              (QStringList{QStringLiteral("[Vexal : Infomation] COM port list has been updated."),
                           QStringLiteral("[Vexal : Confirmation] Do you want to connect to "
                                          "\"COM7\" ?"),
                           QStringLiteral("[Vexal : Information] Successfully connected to  "
                                          "\"COM7\"")}));
    EXPECT_TRUE(Session.connected);
    // Only the range is checked, since reopening may give another descriptor number.
    EXPECT_GE(Session.handle, 0);
}

} // namespace
