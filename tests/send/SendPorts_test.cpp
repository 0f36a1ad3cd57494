// vexal-send on several ports at once, and waiting for a port that is not there yet: the built
// program against devsims on ptys (and a running Vexal for a port it holds), its TAP read by
// prove, its JUnit file, its summary line and its exit status.
#include "DevsimProcess.h"
#include "OrdinaryUser.h"
#include "SendTestSupport.h"
#include "TempFolder.h"
#include "send/SendExit.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace sendtest;

namespace {

using Strings = std::vector<std::string>;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A home with its settings, port table and runtime folder, devsims on ptys entered in the table
// as COMn, and vexal-send run in it.
class Station {
public:
    Station() {
        settingsFolder_ = home_.str() + "/cfg/Vornik/Vexal/";
        std::filesystem::create_directories(settingsFolder_);
        runtime_ = home_.str() + "/run";
        std::filesystem::create_directories(runtime_);
        chmod(runtime_.c_str(), 0700);
        WriteSettings(settingsFolder_ + "Vexal.ini", {});
    }

    static void WriteSettings(const std::string& file, std::map<std::string, std::string> more) {
        WriteDefaultSettingsFile(file);
        more.insert({{"COM_BPS", "115200"}, {"COM_BUF", "6K"}});
        for (const auto& [key, value] : more) {
            UpdateSettingKey(file, key + "=", value);
        }
    }

    std::string Link(int com) const { return home_.str() + "/tty" + std::to_string(com); }
    std::string TablePath() const { return settingsFolder_ + "ports.conf"; }
    std::string File(const std::string& name) const { return home_.file(name); }

    // devsim as COMcom, with more of its options (--mode silent, --id TEXT).
    bool StartDevice(int com, Strings more = {}) {
        Strings args = {"--link", Link(com), "--table", TablePath(), "--com", std::to_string(com)};
        args.insert(args.end(), more.begin(), more.end());
        auto device = std::make_unique<DevsimProcess>();
        if (!device->start(args)) {
            error_ = device->error();
            return false;
        }
        devices_.push_back(std::move(device));
        return true;
    }

    // Vexal itself, holding COMcom (already started as a device) with its exchange service open
    // in the same runtime folder.
    bool StartVexalHolding(int com) {
#ifndef VEXAL_PROGRAM_PATH
        (void)com;
        error_ = "built without Vexal";
        return false;
#else
        const std::string folder = home_.str() + "/vexal-cfg/Vornik/Vexal/";
        std::filesystem::create_directories(folder);
        WriteBytes(folder + "ports.conf", "COM" + std::to_string(com) + "=" + Link(com) + "\n");
        WriteSettings(folder + "Vexal.ini",
                      {{"COM_PORT", "COM" + std::to_string(com)}, {"START_DISP", "OFF"}});
        vexal_ = std::make_unique<ProgramRun>();
        if (!vexal_->start({VEXAL_PROGRAM_PATH},
                           {{"XDG_CONFIG_HOME", home_.str() + "/vexal-cfg"},
                            {"XDG_RUNTIME_DIR", runtime_},
                            {"QT_QPA_PLATFORM", "offscreen"}},
                           "", true)) {
            return false;
        }
        if (!WaitUntilProcessHolds(vexal_->pid(), Link(com))) {
            return false;
        }
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(runtime_ + "/Vexal.exchange.sock")) {
            if (std::chrono::steady_clock::now() > guard) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
#endif
    }

    bool Start(ProgramRun& run, const Strings& args) {
        Strings argv = {VEXAL_SEND_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run.start(
            argv, {{"XDG_CONFIG_HOME", home_.str() + "/cfg"}, {"XDG_RUNTIME_DIR", runtime_}}, "");
    }
    ProgramResult Send(const Strings& args) {
        ProgramRun run;
        if (!Start(run, args)) {
            return {};
        }
        return run.wait();
    }

    // vexal-send at its user's process limit, so that the system refuses it every thread: as
    // "nobody" with the home and the devices handed over when the test runs as root, whose
    // limit the system does not hold.
    ProgramResult SendWithoutThreads(const Strings& args) {
        Strings argv;
        if (geteuid() == 0) {
            uid_t uid = 0;
            gid_t gid = 0;
            if (!NobodyIds(uid, gid) || !HandToOrdinaryUser(home_.str())) {
                return {};
            }
            for (size_t com = 1; com <= devices_.size(); ++com) {
                const std::filesystem::path device = std::filesystem::canonical(Link(int(com)));
                if (chown(device.c_str(), uid, gid) != 0) {
                    return {};
                }
            }
            argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                    "--regid=" + std::to_string(gid), "--clear-groups"};
        }
        argv.insert(argv.end(), {"/usr/bin/prlimit", "--nproc=0", "--", VEXAL_SEND_PATH});
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramRun run;
        // A sanitizer build's leak check at exit needs a thread of its own, which a process at
        // its limit cannot have: it is left out for this run.
        if (!run.start(argv,
                       {{"XDG_CONFIG_HOME", home_.str() + "/cfg"},
                        {"XDG_RUNTIME_DIR", runtime_},
                        {"ASAN_OPTIONS", "detect_leaks=0"}},
                       "")) {
            return {};
        }
        return run.wait();
    }

    // prove reading the TAP of text: its exit status and its report.
    ProgramResult Prove(const std::string& tap) {
        const std::string file = home_.file("results.tap");
        WriteBytes(file, tap);
        ProgramRun run;
        if (!run.start({"/usr/bin/prove", "--exec", "cat", file}, {}, "")) {
            return {};
        }
        return run.wait();
    }

    const std::string& error() const {
        return error_;
    }

private:
    TempFolder home_;
    std::string settingsFolder_;
    std::string runtime_;
    std::vector<std::unique_ptr<DevsimProcess>> devices_;
    std::unique_ptr<ProgramRun> vexal_;
    std::string error_;
};

std::string PassedSubtest(const std::string& port, int number) {
    return "# Subtest: " + port + "\n    ok 1 - line 1: ID?\n    1..1\nok " +
           std::to_string(number) + " - " + port + "\n";
}

// What the third of three ports is: COM7 and COM8 are devsims that answer as expected.
enum class Third { Answers, Absent, Silent, OtherId, HeldByVexal };

struct StationCase {
    const char* name;
    Third third;
    int exitStatus;
    std::string summary;   // the last line on standard error
    std::string subtest;   // COM9's subtest in the TAP
    std::string junitCom9; // the start of COM9's testsuite element
    std::string junitAll;  // the testsuites element
};

void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.name;
}

class SendStation : public ::testing::TestWithParam<StationCase> {};

TEST_P(SendStation, EveryPortItsOwnSubtestSuiteAndStatusTheWorstDecides) {
    const StationCase& c = GetParam();
    Station station;
    ASSERT_TRUE(station.StartDevice(7)) << station.error();
    ASSERT_TRUE(station.StartDevice(8)) << station.error();
    switch (c.third) {
    case Third::Answers:
        ASSERT_TRUE(station.StartDevice(9)) << station.error();
        break;
    case Third::Absent:
        break;
    case Third::Silent:
        ASSERT_TRUE(station.StartDevice(9, {"--mode", "silent"})) << station.error();
        break;
    case Third::OtherId:
        ASSERT_TRUE(station.StartDevice(9, {"--id", "OTHER BOARD"})) << station.error();
        break;
    case Third::HeldByVexal:
        ASSERT_TRUE(station.StartDevice(9)) << station.error();
        ASSERT_TRUE(station.StartVexalHolding(9)) << station.error();
        break;
    }
    const std::string script = station.File("board.vxs");
    WriteBytes(script, "send ID?\nexpect VEXAL DEVSIM 1.0\n");
    const std::string junit = station.File("boards.xml");
    const ProgramResult result = station.Send(
        {"--ports", "COM7-COM9", "--until-delimiter", "--script", script, "--junit", junit});
    ASSERT_TRUE(result.finished);

    EXPECT_EQ(result.exitCode, c.exitStatus) << result.err;
    // The ports' subtests in the order given, whichever ended first.
    EXPECT_TRUE(result.out.starts_with("TAP version 13\n" + PassedSubtest("COM7", 1) +
                                       PassedSubtest("COM8", 2) + c.subtest))
        << result.out;
    EXPECT_TRUE(result.out.ends_with(std::string(c.exitStatus == ExitOk ? "" : "not ") +
                                     "ok 3 - COM9\n1..3\n"))
        << result.out;
    EXPECT_TRUE(result.err.ends_with("vexal-send: " + c.summary + "\n")) << result.err;

    const ProgramResult prove = station.Prove(result.out);
    ASSERT_TRUE(prove.finished);
    if (c.exitStatus == ExitOk) {
        EXPECT_EQ(prove.exitCode, 0) << prove.out;
        EXPECT_TRUE(Holds(prove.out, "Result: PASS")) << prove.out;
    } else {
        EXPECT_NE(prove.exitCode, 0) << prove.out;
        EXPECT_TRUE(Holds(prove.out, "Tests: 3 Failed: 1")) << prove.out;
        EXPECT_TRUE(Holds(prove.out, "Failed test:  3")) << prove.out;
    }
    EXPECT_FALSE(Holds(prove.out, "Parse errors")) << prove.out;

    const std::string xml = ReadBytes(junit);
    EXPECT_TRUE(Holds(xml, c.junitAll)) << xml;
    for (const char* port : {"COM7", "COM8"}) {
        EXPECT_TRUE(Holds(xml, "<testsuite name=\"" + std::string(port) +
                                   "\" tests=\"1\" failures=\"0\" errors=\"0\""))
            << xml;
    }
    EXPECT_TRUE(Holds(xml, c.junitCom9)) << xml;
}

const std::string kAllTests = "<testsuites tests=\"3\" ";

INSTANTIATE_TEST_SUITE_P(
    Devsims, SendStation,
    ::testing::Values(
        StationCase{"AllPass", Third::Answers, ExitOk, "3 of 3 ports passed",
                    PassedSubtest("COM9", 3),
                    "<testsuite name=\"COM9\" tests=\"1\" failures=\"0\" errors=\"0\"",
                    kAllTests + "failures=\"0\" errors=\"0\""},
        StationCase{"OneAbsent", Third::Absent, ExitPortUnavailable,
                    "2 of 3 ports passed; failed: COM9 (5)",
                    // The port's one exchange not completed, and why, in TAP and JUnit.
                    "# Subtest: COM9\n    not ok 1 - line 1: ID?\n    # not completed: COM9: "
                    "not in the port table ",
                    "<testsuite name=\"COM9\" tests=\"1\" failures=\"0\" errors=\"1\"",
                    kAllTests + "failures=\"0\" errors=\"1\""},
        StationCase{"OneTimesOut", Third::Silent, ExitExpectFailed,
                    "2 of 3 ports passed; failed: COM9 (9)",
                    "# Subtest: COM9\n    not ok 1 - line 1: ID?\n    # expected: VEXAL DEVSIM "
                    "1.0\n    # status: timeout\n",
                    "<testsuite name=\"COM9\" tests=\"1\" failures=\"1\" errors=\"0\"",
                    kAllTests + "failures=\"1\" errors=\"0\""},
        StationCase{"OneFailsItsExpectation", Third::OtherId, ExitExpectFailed,
                    "2 of 3 ports passed; failed: COM9 (9)",
                    "# Subtest: COM9\n    not ok 1 - line 1: ID?\n    # expected: VEXAL DEVSIM "
                    "1.0\n    # status: ok\n    # reply: OTHER BOARD\n    1..1\nnot ok 3 - COM9\n",
                    "<testsuite name=\"COM9\" tests=\"1\" failures=\"1\" errors=\"0\"",
                    kAllTests + "failures=\"1\" errors=\"0\""},
        StationCase{"OneHeldByARunningVexal", Third::HeldByVexal, ExitOk, "3 of 3 ports passed",
                    PassedSubtest("COM9", 3),
                    "<testsuite name=\"COM9\" tests=\"1\" failures=\"0\" errors=\"0\"",
                    kAllTests + "failures=\"0\" errors=\"0\""}),
    [](const ::testing::TestParamInfo<StationCase>& info) { return std::string(info.param.name); });

// Waits (at most 30 s) until process pid holds an inotify instance: it watches the port table
// and the paths it names for the port it waits for.
bool WaitUntilWatching(pid_t pid) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < guard) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(fdFolder, ec)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError) == "anon_inode:inotify") {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Whether nobody holds the device at path: its flock can be had.
bool PortIsFree(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// SIGINT ends every port's run, a waiting one and a pausing one alike: all ports are released,
// the statistics of each are printed and the program ends by the signal.
// A port whose thread the system refuses fails as one that cannot be used, its report says
// why, and the run ends with its summary instead of an abort.
TEST(SendStationThreads, APortWithoutAThreadFailsAsUnavailable) {
    Station station;
    ASSERT_TRUE(station.StartDevice(1)) << station.error();
    ASSERT_TRUE(station.StartDevice(2)) << station.error();
    const std::string script = station.File("board.vxs");
    WriteBytes(script, "send ID?\nexpect VEXAL DEVSIM 1.0\n");
    const ProgramResult result = station.SendWithoutThreads(
        {"--ports", "COM1-COM2", "--until-delimiter", "--script", script});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, ExitPortUnavailable) << result.err;
    for (const std::string port : {"COM1", "COM2"}) {
        EXPECT_TRUE(Holds(result.out, "# Subtest: " + port +
                                          "\n    not ok 1 - line 1: ID?\n    # "
                                          "not completed: " +
                                          port + ": no thread to run it on"))
            << result.out;
    }
    EXPECT_TRUE(
        result.err.ends_with("vexal-send: 0 of 2 ports passed; failed: COM1 (5), COM2 (5)\n"))
        << result.err;
}

TEST(SendStationSignals, SigintEndsEveryPortAndReleasesThemAll) {
    Station station;
    ASSERT_TRUE(station.StartDevice(7)) << station.error();
    ASSERT_TRUE(station.StartDevice(8, {"--mode", "silent"})) << station.error();
    const std::string script = station.File("soak.vxs");
    WriteBytes(script, "repeat 1000000\n  send ID?\n  wait 3600000\nend\n");
    const std::string log = station.File("soak.jsonl");
    ProgramRun run;
    ASSERT_TRUE(
        station.Start(run, {"--ports", "COM7,COM8", "--stats", "--log", log, "--script", script}));
    // COM7 pauses after its first exchange; COM8 waits for a reply that never comes.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Holds(ReadBytes(log), "\"port\":\"COM7\"") &&
           std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitUntilProcessHolds(run.pid(), station.Link(8)));
    kill(run.pid(), SIGINT);
    const ProgramResult result = run.wait(std::chrono::seconds(20));
    ASSERT_TRUE(result.finished) << "still running";
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_TRUE(Holds(result.err, "COM7: exchanges: 1,")) << result.err;
    EXPECT_TRUE(Holds(result.err, "all ports: exchanges: ")) << result.err;
    EXPECT_TRUE(PortIsFree(station.Link(7)));
    EXPECT_TRUE(PortIsFree(station.Link(8)));
}

TEST(SendWaitPort, ADeviceStartedLaterIsUsedOnceItComes) {
    Station station;
    ProgramRun run;
    ASSERT_TRUE(station.Start(run, {"--port", "COM7", "--wait-port", "60", "ID?"}));
    ASSERT_TRUE(WaitUntilWatching(run.pid()));
    ASSERT_TRUE(station.StartDevice(7)) << station.error();
    const ProgramResult result = run.wait();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(result.out, "VEXAL DEVSIM 1.0\n");
    EXPECT_TRUE(Holds(result.err, "COM7: not in the port table")) << result.err;
    EXPECT_TRUE(Holds(result.err, "waiting up to 60 s for it")) << result.err;
}

TEST(SendWaitPort, APortTableLineAddedLaterIsFollowed) {
    Station station;
    // The device is there from the start; only its line comes later.
    DevsimProcess device({"--link", station.Link(7)});
    ASSERT_TRUE(device.ready()) << device.error();
    ProgramRun run;
    ASSERT_TRUE(station.Start(run, {"--port", "COM7", "--wait-port", "60", "ID?"}));
    ASSERT_TRUE(WaitUntilWatching(run.pid()));
    WriteBytes(station.TablePath(), "COM7=" + station.Link(7) + "\n");
    const ProgramResult result = run.wait();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(result.out, "VEXAL DEVSIM 1.0\n");
}

TEST(SendWaitPort, EachPortWaitsOnItsOwnAndOneThatNeverComesFailsAlone) {
    Station station;
    ASSERT_TRUE(station.StartDevice(7)) << station.error();
    ProgramRun run;
    ASSERT_TRUE(station.Start(
        run, {"--ports", "COM7-COM9", "--wait-port", "2", "--until-delimiter", "ID?"}));
    ASSERT_TRUE(WaitUntilWatching(run.pid()));
    ASSERT_TRUE(station.StartDevice(8)) << station.error();
    const ProgramResult result = run.wait();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, ExitPortUnavailable) << result.err;
    EXPECT_TRUE(Holds(result.out, "COM7: VEXAL DEVSIM 1.0\n")) << result.out;
    EXPECT_TRUE(Holds(result.out, "COM8: VEXAL DEVSIM 1.0\n")) << result.out;
    EXPECT_FALSE(Holds(result.out, "COM9")) << result.out;
    EXPECT_TRUE(Holds(result.err, "vexal-send: COM9: not in the port table " + station.TablePath() +
                                      " (not there after waiting 2 s)\n"))
        << result.err;
    EXPECT_TRUE(result.err.ends_with("vexal-send: 2 of 3 ports passed; failed: COM9 (5)\n"))
        << result.err;
}

} // namespace
