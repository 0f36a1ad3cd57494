// vexal-send with ports on another machine: ser2net serving devsim over RFC 2217 and raw TCP on
// loopback, reached through the port table's remote lines, and --list showing which ports are
// there; each test in a configuration home of its own.
#include "DevsimProcess.h"
#include "SendTestSupport.h"
#include "Ser2netProcess.h"
#include "TempFolder.h"
#include "send/SendExit.h"
#include "send/SendPort.h"
#include "serial/PortNames.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace sendtest;

namespace {

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class SendRemote : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DevsimProcess::available() || !Ser2netProcess::available()) {
            GTEST_SKIP() << "needs devsim and ser2net";
        }
        folder_ = home_.str() + "/cfg/Vornik/Vexal/";
        std::filesystem::create_directories(folder_);
        // One device a server: each server opens its device while a client (or another
        // program's presence check) is connected, and two readers of one pty split its replies.
        ASSERT_TRUE(device_.start({"--link", home_.file("ttyR")})) << device_.error();
        ASSERT_TRUE(rawDevice_.start({"--link", home_.file("ttyT")})) << rawDevice_.error();
        std::filesystem::create_directories(home_.file("a"));
        std::filesystem::create_directories(home_.file("b"));
        ASSERT_TRUE(
            rfc2217_.start(home_.file("a"), home_.file("ttyR"), Ser2netProcess::Mode::Rfc2217))
            << rfc2217_.error();
        ASSERT_TRUE(raw_.start(home_.file("b"), home_.file("ttyT"), Ser2netProcess::Mode::Raw))
            << raw_.error();
        WriteBytes(folder_ + "ports.conf",
                   "COM2=" + rfc2217_.url() + "\nCOM3=" + raw_.url() + "\nCOM4=tcp://127.0.0.1:" +
                       std::to_string(nobody_.port()) + "\nCOM5=rfc2217://127.0.0.1\n");
        const std::string ini = folder_ + "Vexal.ini";
        WriteDefaultSettingsFile(ini);
        UpdateSettingKey(ini, "COM_BPS=", "115200");
        UpdateSettingKey(ini, "COM_BUF=", "6K");
    }

    ProgramResult Send(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {VEXAL_SEND_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramRun run;
        if (!run.start(argv, RunEnvironment(home_.str()), "")) {
            return {};
        }
        return run.wait();
    }

    TempFolder home_;
    std::string folder_;
    DevsimProcess device_;
    DevsimProcess rawDevice_;
    Ser2netProcess rfc2217_;
    Ser2netProcess raw_;
    RefusingPort nobody_;
};

TEST_F(SendRemote, ExchangesThroughBothModesAndAnUnreachableServerIsUnavailable) {
    for (const char* port : {"COM2", "COM3"}) {
        SCOPED_TRACE(port);
        const ProgramResult result = Send({"--port", port, "ID?", "ECHO A B"});
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, ExitOk) << result.err;
        EXPECT_EQ(result.out, "VEXAL DEVSIM 1.0\nA B\n");
        // A reply that ends at its delimiter: the stop bytes hold on the network path too.
        const ProgramResult until = Send({"--port", port, "--until-delimiter", "ID?"});
        EXPECT_EQ(until.exitCode, ExitOk) << until.err;
        EXPECT_EQ(until.out, "VEXAL DEVSIM 1.0\n");
    }
    const ProgramResult none = Send({"--port", "COM4", "ID?"});
    EXPECT_EQ(none.exitCode, ExitPortUnavailable);
    EXPECT_NE(none.err.find("COM4: the server at 127.0.0.1:"), std::string::npos) << none.err;
    EXPECT_TRUE(none.out.empty());
}

TEST_F(SendRemote, ListShowsThePortsWhoseServerAnswersAndWritesNothingElse) {
    auto before = FolderSnapshot(folder_);
    const std::string table = folder_ + "ports.conf";
    const std::string tableBefore = ReadBytes(table);
    before.erase(table);
    const std::string rfc2217Line =
        "COM2\tRFC 2217 - 127.0.0.1:" + std::to_string(rfc2217_.port()) + " (COM2)\n";
    const std::string rawLine =
        "COM3\tTCP - 127.0.0.1:" + std::to_string(raw_.port()) + " (COM3)\n";
    const std::string nobodyLine =
        "COM4\tTCP - 127.0.0.1:" + std::to_string(nobody_.port()) + " (COM4)\n";
    // Without --check no server is asked: every well-formed line is listed. The machine's own
    // serial ports may stand before them.
    const ProgramResult unchecked = Send({"--list"});
    EXPECT_EQ(unchecked.exitCode, ExitOk) << unchecked.err;
    EXPECT_TRUE(unchecked.out.ends_with(rfc2217Line + rawLine + nobodyLine)) << unchecked.out;
    EXPECT_EQ(unchecked.out.find("COM5"), std::string::npos);

    const ProgramResult result = Send({"--list", "--check"});
    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_TRUE(result.out.ends_with(rfc2217Line + rawLine)) << result.out;
    EXPECT_EQ(result.out.find("COM4"), std::string::npos);
    EXPECT_EQ(result.out.find("COM5"), std::string::npos);
    // The table gains the lines of the machine's own serial ports, numbered as Vexal numbers
    // them, and nothing else changes.
    auto written = FolderSnapshot(folder_);
    const std::string tableAfter = written[table];
    written.erase(table);
    EXPECT_EQ(written, before);
    ASSERT_EQ(tableAfter.substr(0, tableBefore.size()), tableBefore);
    for (size_t at = tableBefore.size(); at < tableAfter.size();) {
        const size_t end = tableAfter.find('\n', at);
        const std::string line = tableAfter.substr(at, end - at);
        EXPECT_TRUE(line.starts_with("COM") && Holds(line, "=/dev/")) << line;
        at = end == std::string::npos ? tableAfter.size() : end + 1;
    }

    raw_.stop();
    const std::string after = Send({"--list", "--check"}).out;
    EXPECT_TRUE(after.ends_with(rfc2217Line)) << after;
    EXPECT_EQ(Send({"--check"}).exitCode, ExitBadArguments);
}

TEST_F(SendRemote, AnExchangeConnectsOnlyToItsOwnLineAndTheListOnlyWhenAskedTo) {
    // Every connection to a server makes it open its device (and ser2net toggle DTR, which
    // resets some boards): an exchange with COM2 must leave the other remote lines alone, the
    // list too unless --check asks it to look at them all.
    const SilentServer other;
    WriteBytes(folder_ + "ports.conf", "COM2=" + rfc2217_.url() + "\nCOM6=tcp://127.0.0.1:" +
                                           std::to_string(other.port()) + "\n");
    const ProgramResult result = Send({"--port", "COM2", "ID?"});
    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(result.out, "VEXAL DEVSIM 1.0\n");
    EXPECT_FALSE(other.Connected());

    const ProgramResult list = Send({"--list"});
    EXPECT_EQ(list.exitCode, ExitOk) << list.err;
    EXPECT_NE(list.out.find("COM6\t"), std::string::npos) << list.out;
    EXPECT_FALSE(other.Connected());

    const ProgramResult checked = Send({"--list", "--check"});
    EXPECT_EQ(checked.exitCode, ExitOk) << checked.err;
    EXPECT_TRUE(other.Connected());
}

// What is wrong with a remote line is said as it is: a malformed line and why, a server that
// takes the connection and does not negotiate RFC 2217 (here ser2net serving raw TCP), one that
// refuses the connection.
TEST_F(SendRemote, AFailedRemotePortSaysWhy) {
    const std::string rawAsRfc2217 = "rfc2217://127.0.0.1:" + std::to_string(raw_.port());
    WriteBytes(folder_ + "ports.conf",
               "COM4=tcp://127.0.0.1:" + std::to_string(nobody_.port()) +
                   "\nCOM5=rfc2217://127.0.0.1\nCOM8=" + rawAsRfc2217 +
                   "\nCOM9=tcp://[1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:10:11]:4001\n");
    struct Case {
        const char* port;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"COM5", "COM5: the port table's line \"COM5=rfc2217://127.0.0.1\" is malformed: no "
                 "\":PORT\" after the host"},
        {"COM9", "COM9: the port table's line \"COM9=tcp://[1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:10:11]:"
                 "4001\" is malformed: no IPv6 address between the brackets"},
        {"COM8", "COM8: the server at 127.0.0.1:" + std::to_string(raw_.port()) +
                     " took the connection and did not negotiate RFC 2217 (" + rawAsRfc2217 + ")"},
        {"COM4", "COM4: the server at 127.0.0.1:" + std::to_string(nobody_.port()) +
                     " did not take the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const ProgramResult result = Send({"--port", c.port, "ID?"});
        EXPECT_EQ(result.exitCode, ExitPortUnavailable);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
}

} // namespace

namespace {

// An on-board UART as sysfs shows it behind the serial-base bus, and its device node, in trees
// of a temporary folder.
DiscoveryRoots FakeUart(const TempFolder& folder, const std::string& tty) {
    namespace fs = std::filesystem;
    DiscoveryRoots roots;
    roots.sysRoot = folder.file("sys");
    roots.devRoot = folder.file("dev");
    const std::string port = roots.sysRoot + "/devices/platform/serial8250/serial8250:0/" +
                             "serial8250:0." + tty.substr(4);
    fs::create_directories(port);
    fs::create_directories(roots.sysRoot + "/bus/serial-base/drivers/port");
    fs::create_directory_symlink(roots.sysRoot + "/bus/serial-base", port + "/subsystem");
    fs::create_directory_symlink(roots.sysRoot + "/bus/serial-base/drivers/port", port + "/driver");
    const std::string entry = roots.sysRoot + "/class/tty/" + tty;
    fs::create_directories(entry);
    fs::create_directory_symlink(port, entry + "/device");
    WriteBytes(entry + "/type", "4\n");
    fs::create_directories(roots.devRoot);
    fs::create_symlink("/dev/null", roots.devRoot + "/" + tty);
    return roots;
}

} // namespace

// A port the list shows can be used before Vexal ever ran: the new hardware port gets the
// lowest free number and its line in the table, and the table's other lines stay as written.
TEST(SendPortTable, ListedHardwarePortsAreNumberedAndRecorded) {
    TempFolder folder;
    const std::string table = folder.file("ports.conf");
    WriteBytes(table, "# bench\nCOM1=/dev/null\n");
    const DiscoveryRoots roots = FakeUart(folder, "ttyS1");
    const std::string listed = ListPresentPorts(table, roots);
    EXPECT_TRUE(Holds(listed, "COM2\t")) << listed;
    EXPECT_TRUE(Holds(listed, "ttyS1 (COM2)")) << listed;
    const std::string recorded = ReadBytes(table);
    EXPECT_EQ(recorded, "# bench\nCOM1=/dev/null\nCOM2=" + roots.devRoot + "/ttyS1\n");
    std::string path;
    EXPECT_TRUE(LookUpPortPath(table, "COM2", path));
    EXPECT_EQ(ListPresentPorts(table, roots), listed);
    EXPECT_EQ(ReadBytes(table), recorded) << "numbered once";
}

// On this machine's own ports: every port --list shows is in the table afterwards, so --port
// takes it (whatever the device then does).
TEST(SendPortTable, EveryListedPortCanBeNamed) {
    TempFolder home;
    std::filesystem::create_directories(home.file("cfg/Vornik/Vexal"));
    const auto send = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {VEXAL_SEND_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramRun run;
        return run.start(argv, RunEnvironment(home.str()), "") ? run.wait() : ProgramResult{};
    };
    const ProgramResult list = send({"--list"});
    ASSERT_EQ(list.exitCode, ExitOk) << list.err;
    for (size_t at = 0; at < list.out.size();) {
        const size_t end = list.out.find('\n', at);
        const std::string name = list.out.substr(at, list.out.find('\t', at) - at);
        at = end == std::string::npos ? list.out.size() : end + 1;
        std::string path;
        EXPECT_TRUE(LookUpPortPath(home.file("cfg/Vornik/Vexal/ports.conf"), name, path)) << name;
    }
}
