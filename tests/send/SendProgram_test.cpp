// vexal-send run as a program against devsim on a pty, each test in a configuration home of its
// own (its Vexal.ini and ports.conf), as a user runs it from a script.
#include "DevsimProcess.h"
#include "FileSizeLimit.h"
#include "PtyPair.h"
#include "SendTestSupport.h"
#include "TempFolder.h"
#include "send/SendExit.h"
#include "serial/posix/PosixPort.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

using namespace sendtest;

namespace {

// Must stay the number in kDevicePort: startDevice() enters the device in the port table under
// this number, while the settings and --port name it as "COM7".
constexpr int kDeviceCom = 7;
constexpr const char* kDevicePort = "COM7";
const std::string kId = "VEXAL DEVSIM 1.0";

using Strings = std::vector<std::string>;
using Settings = std::map<std::string, std::string>;

// n payload bytes of devsim's BYTES reply.
std::string BytesPattern(size_t n) {
    // Counts through the 16 hex digits again and again: n = 18 gives "0123456789ABCDEF01". The
    // overflow tests compare with it byte by byte, so a lost or shifted byte shows.
    const std::string digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text.push_back(digits[i % digits.size()]);
    }
    return text;
}

// One isolated home for each object: settings folder, port table, device link and the environment
// that points the program there. The constructor starts no device and writes no Vexal.ini, so a
// test calls startDevice() and writeSettings() itself, or leaves one out to test its absence.
// start() leaves the program running for the test to steer, send() runs it to its end.
class SendProgram {
public:
    SendProgram() {
        // Only the folder is made. Vexal.ini stays absent until writeSettings(), which the test of
        // missing settings relies on.
        settingsFolder_ = home_.str() + "/cfg/Vornik/Vexal/";
        std::filesystem::create_directories(settingsFolder_);
        environment_ = RunEnvironment(home_.str());
        link_ = home_.str() + "/ttyV";
    }

    bool startDevice(std::string_view delimiter = "CR") {
        // On a pty published at the link, entered as COM7 in the port table of the home.
        device_ = std::make_unique<DevsimProcess>();
        // The assignment above has already destroyed any earlier DevsimProcess, so a second call
        // puts its new device at the same link and the same COM number.
        if (device_->start({"--link", link_, "--table", settingsFolder_ + "ports.conf", "--com",
                            std::to_string(kDeviceCom), "--delimiter", std::string(delimiter)})) {
            return true;
        }
        error_ = device_->error();
        return false;
    }
    void stopDevice() { device_.reset(); }

    // The working copy: the defaults, a fast line and the device's port, then `changes`.
    void writeSettings(const Settings& changes = {}, const std::string& path = "") {
        // An empty path means the working copy. Each call starts again from the default file, so
        // changes given to an earlier call do not carry over to the next.
        const std::string file = path.empty() ? workingCopy() : path;
        WriteDefaultSettingsFile(file);
        // COM_BUF 6K is 6 * 1024 = 6144 bytes, the limit that the overflow tests expect in output
        // and message.
        Settings all = {{"COM_PORT", kDevicePort}, {"COM_BPS", "115200"}, {"COM_BUF", "6K"}};
        for (const auto& [key, value] : changes) {
            // Assigning through [] lets a change win over the three values above: {"COM_BPS",
            // "1200"} replaces 115200, where insert() would have kept the old value.
            all[key] = value;
        }
        for (const auto& [key, value] : all) {
            UpdateSettingKey(file, key + "=", value);
        }
    }

    // With keepInputOpen the program's standard input stays open after `input`, so a program that
    // reads its commands from there goes on waiting for more. Otherwise it meets the end of the
    // input.
    bool start(ProgramRun& run, const Strings& args, std::string input = "",
               bool keepInputOpen = false) {
        Strings argv = {VEXAL_SEND_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run.start(argv, environment_, std::move(input), keepInputOpen);
    }
    ProgramResult send(const Strings& args, std::string input = "") {
        ProgramRun run;
        // A program that cannot be started gives an empty result and no test failure here, so it
        // is for the caller to check `finished` or the output.
        if (!start(run, args, std::move(input))) {
            return {};
        }
        return run.wait();
    }

    std::string workingCopy() const { return settingsFolder_ + "Vexal.ini"; }
    const std::string& settingsFolder() const { return settingsFolder_; }
    std::string home() const { return home_.str(); }
    const std::string& link() const { return link_; }
    const std::string& error() const { return error_; }

private:
    // Declared first and therefore destroyed last: the folder that holds the link and the port
    // table outlives the device that uses them.
    TempFolder home_;
    std::string settingsFolder_;
    std::map<std::string, std::string> environment_;
    std::string link_;
    std::unique_ptr<DevsimProcess> device_;
    // Set by a startDevice() that failed and not cleared by a later one that succeeds, so it means
    // something only right after a false return.
    std::string error_;
};

// Whether nobody holds the port: no flock on it and no exclusive mode left behind.
bool PortIsFree(const std::string& link) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK keeps
    // the open from waiting for a carrier. A port that cannot be opened counts as not free, a
    // missing device included.
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int exclusive = 1;
    // Two separate locks are checked. A port in exclusive mode refuses other opens, but not those
    // of a privileged process, so a test run as root gets this far and has to ask for the mode.
    // LOCK_NB makes flock() fail at once where it would otherwise wait for the holder.
    const bool free = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0 &&
                      flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Closing also gives up the flock just taken, so the check itself does not keep the next
    // program out.
    close(fd);
    return free;
}

// A command to devsim and what one run of vexal-send must make of it. `err` and `exitStatus` hold
// for both ways of reading, and only the output may differ, through `untilOut`.
struct ReplyKind {
    const char* name;
    const char* command;
    std::string out;
    std::string err;
    int exitStatus;
    // The output with --until-delimiter, where the read ends at the first CR; nullptr: as out.
    const char* untilOut = nullptr;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const ReplyKind& kind, std::ostream* os) {
    *os << kind.name;
}

class SendReplyKinds : public ::testing::TestWithParam<ReplyKind> {};

TEST_P(SendReplyKinds, OutputAndExitStatus) {
    const ReplyKind& kind = GetParam();
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    // Through the terminal screen's transaction, and on vexal-send's own thread.
    for (const bool until : {false, true}) {
        SCOPED_TRACE(until ? "--until-delimiter" : "the terminal screen's waits");
        // The first pass sent VANISH and so lost its device; the second needs a new one. For the
        // other commands the same device serves both passes, which also shows that the first run
        // left the port usable.
        if (until && std::string(kind.command) == "VANISH") {
            ASSERT_TRUE(program.startDevice()) << program.error();
        }
        const ProgramResult result = until ? program.send({"--until-delimiter", kind.command})
                                           : program.send({kind.command});
        ASSERT_TRUE(result.finished);
        // Only LfAfterCr has its own text for the second pass: the reply OK CR LF reads as
        // "OK\n<LF>\n" with the terminal screen's waits, but as "OK\n" when the read stops at the
        // CR.
        EXPECT_EQ(result.out, until && kind.untilOut != nullptr ? kind.untilOut : kind.out);
        EXPECT_EQ(result.err, kind.err);
        EXPECT_EQ(result.exitCode, kind.exitStatus);
        // After VANISH there may be no device left to open at the link, and PortIsFree() would
        // then report false, so that command is exempt.
        EXPECT_TRUE(PortIsFree(program.link()) || std::string(kind.command) == "VANISH");
    }
}

// A failed exchange writes its error to standard error and keeps standard output for replies. An
// overflow does both: of 6200 bytes the first 6144 are printed, a "..." line marks the cut, and
// the message gives the full count. The name of each case becomes part of a test name, so it has
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Devsim, SendReplyKinds,
    ::testing::Values(
        ReplyKind{"Id", "ID?", kId + "\n", "", ExitOk},
        ReplyKind{"Echo", "ECHO two words", "two words\n", "", ExitOk},
        // 54 characters on one line: no cutting to the screen width.
        ReplyKind{"Ctrl", "CTRL", "<SOH><BEL><HT><DC1><DC3><ESC><DEL><0x80><0xa9><0xff>OK\n", "",
                  ExitOk},
        ReplyKind{"NulEndsTheText", "NUL", "AB\n", "", ExitOk},
        ReplyKind{"LfAfterCr", "RAW 4F4B0D0A", "OK\n<LF>\n", "", ExitOk, "OK\n"},
        ReplyKind{"NoData", "RAW 000D", "", "Error: Received Invalid Data\n", ExitNoData},
        ReplyKind{"BytesPastTheBuffer", "BYTES 6200", BytesPattern(6144) + "\n...\n",
                  "Error: Receive Buffer Overflow > 6200 (MAX. 6144)\n", ExitOverflow},
        ReplyKind{"Silent", "SILENT", "", "Error: Response Timeout Error\n", ExitTimeout},
        ReplyKind{"Vanish", "VANISH", "", "Error: Communication Error\n", ExitCommError}),
    [](const ::testing::TestParamInfo<ReplyKind>& info) { return std::string(info.param.name); });

TEST(SendCommands, FromArgumentsAndFromStandardInputAlike) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    // The reply to NUL shows as "AB" because rendered text ends at the zero byte; the bytes after
    // it appear only with --raw.
    const std::string expected = kId + "\ntwo words\nAB\n";
    const ProgramResult fromArgs = program.send({"ID?", "ECHO two words", "NUL"});
    EXPECT_EQ(fromArgs.out, expected);
    EXPECT_EQ(fromArgs.err, "");
    EXPECT_EQ(fromArgs.exitCode, ExitOk);
    // CR LF line ends and empty lines as a script file may hold them; the last line unended.
    const ProgramResult fromInput = program.send({}, "ID?\r\nECHO two words\n\nNUL");
    EXPECT_EQ(fromInput.out, expected);
    EXPECT_EQ(fromInput.err, "");
    EXPECT_EQ(fromInput.exitCode, ExitOk);
}

TEST(SendCommands, TheFirstFailureDecidesAndTheRestIsStillSent) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    // The three commands would end with ExitTimeout, ExitNoData and ExitOk when sent alone. The
    // run reports the first failure, not the last or the highest, yet ID? is still answered after
    // both.
    const ProgramResult result = program.send({"SILENT", "RAW 000D", "ID?"});
    EXPECT_EQ(result.out, kId + "\n");
    EXPECT_EQ(result.err, "Error: Response Timeout Error\nError: Received Invalid Data\n");
    EXPECT_EQ(result.exitCode, ExitTimeout);
}

// One write sends at most 1023 bytes: a command whose frame is longer is refused at once.
TEST(SendCommands, ACommandWhoseFrameExceeds1023BytesIsRefusedAndNothingOfItSent) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const std::string fits = "ECHO " + std::string(1017, 'a'); // with its CR: 1023 bytes
    // One byte over the limit: 5 + 1017 + 1 = 1023 bytes of command, and its CR makes a frame of
    // 1024. The message counts the command without its delimiter, hence "a command of 1023 bytes".
    const std::string tooLong = fits + "b";
    const std::string frameError =
        "vexal-send: a command of 1023 bytes is not sent: its frame would exceed 1023 bytes\n";
    struct Case {
        const char* what;
        Strings args;
        std::string input;
        std::string out;
        std::string err;
    };
    // Arguments are all known beforehand, so one that is too long stops the run before even the
    // valid ID? goes out. Standard input is taken line by line, so the lines before and after a
    // refused one are answered. The last case is a line of 10 << 20 = 10485760 bytes, for which
    // the message names only the 4092-byte limit and not the length.
    const Case cases[] = {
        {"an argument: nothing at all is sent", {"ID?", tooLong}, "", "", frameError},
        {"a line of standard input: that line alone",
         {},
         "ID?\n" + tooLong + "\n" + fits + "\n",
         kId + "\n" + std::string(1017, 'a') + "\n",
         frameError},
        {"a huge line of standard input is not kept",
         {},
         std::string(10 << 20, 'x') + "\nID?\n",
         kId + "\n",
         "vexal-send: a line of standard input longer than 4092 bytes is not sent\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult result = program.send(c.args, c.input);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        // A refused line sets this status even when other commands of the same run were answered.
        EXPECT_EQ(result.exitCode, ExitBadArguments);
    }
}

TEST(SendCommands, EveryDelimiterRenderedAndRaw) {
    struct Case {
        const char* delimiter;
        std::string frame; // the ID reply on the wire
    };
    const std::vector<Case> cases = {
        {"CR", kId + "\r"},
        {"LF", kId + "\n"},
        {"CRLF", kId + "\r\n"},
        {"STX_ETX", "\x02" + kId + "\x03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delimiter);
        // A new home for each delimiter, since the device and the settings have to agree on it:
        // otherwise neither side would see the other's frame end.
        SendProgram program;
        ASSERT_TRUE(program.startDevice(c.delimiter)) << program.error();
        program.writeSettings({{"DELIMITER", c.delimiter}});
        // The rendered text is the same for every delimiter: the frame bytes are dropped and one
        // line feed is added.
        EXPECT_EQ(program.send({"ID?"}).out, kId + "\n");
        // Two commands show that raw replies follow each other directly: each frame keeps its
        // delimiters, and nothing is put between or after them.
        const ProgramResult raw = program.send({"--raw", "ID?", "ID?"});
        EXPECT_EQ(raw.out, c.frame + c.frame);
        EXPECT_EQ(raw.exitCode, ExitOk);
    }
}

TEST(SendCommands, RawGivesTheBytesExactly) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const ProgramResult result = program.send({"--raw", "NUL", "CTRL", "RAW 4F4B0D0A"});
    // The s suffix builds each string from the literal's full length. As a plain C string the
    // first part would end at its zero byte, after "AB", and the comparison would miss the rest.
    EXPECT_EQ(result.out,
              "AB\0CD\r"s + "\x01\x07\x09\x11\x13\x1b\x7f\x80\xa9\xffOK\r"s + "OK\r\n"s);
    EXPECT_EQ(result.exitCode, ExitOk);
    // An overflow keeps the first COM_BUF bytes.
    const ProgramResult overflow = program.send({"--raw", "BYTES 6200"});
    // In raw mode the cut reply gets neither the "..." line nor a line end: standard output holds
    // exactly the 6144 bytes that were kept.
    EXPECT_EQ(overflow.out, BytesPattern(6144));
    EXPECT_EQ(overflow.exitCode, ExitOverflow);
}

TEST(SendPort, PortOverrideAndNamesTheTableLacks) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    // The device is entered as COM7, so the configured COM3 has no line in the table.
    program.writeSettings({{"COM_PORT", "COM3"}});
    // A name the table lacks is looked for among the machine's own serial ports, which the
    // table then records as Vexal would; nothing else is written.
    const std::string table = program.settingsFolder() + "ports.conf";
    const std::string tableBefore = ReadBytes(table);
    auto before = FolderSnapshot(program.home());
    // The table may gain lines during the runs, so it is taken out of both snapshots and compared
    // on its own. Every other file in the home must stay the same.
    before.erase(table);

    const ProgramResult configured = program.send({"ID?"});
    EXPECT_EQ(configured.exitCode, ExitPortUnavailable);
    EXPECT_NE(configured.err.find("COM3: not in the port table"), std::string::npos)
        << configured.err;
    EXPECT_EQ(configured.out, "");

    // --port wins over the COM_PORT of the settings, for this run only: the snapshot comparison
    // below shows that the settings file keeps COM3.
    const ProgramResult overridden = program.send({"--port", kDevicePort, "ID?"});
    EXPECT_EQ(overridden.out, kId + "\n");
    EXPECT_EQ(overridden.exitCode, ExitOk);

    // The same option with its value joined by "=", where the run above gave it as a separate
    // argument.
    const ProgramResult missing = program.send({"--port=COM8", "ID?"});
    EXPECT_EQ(missing.exitCode, ExitPortUnavailable);
    EXPECT_NE(missing.err.find("COM8: not in the port table"), std::string::npos) << missing.err;
    auto after = FolderSnapshot(program.home());
    // rfind() from position 0 can match only at the start, so this asks whether the old table is a
    // prefix of the new one: lines may be appended, but none changed or removed.
    EXPECT_EQ(after[table].rfind(tableBefore, 0), 0u);
    after.erase(table);
    EXPECT_EQ(after, before);

    // Rewrites Vexal.ini, so it has to come after the snapshots have been compared.
    program.writeSettings({{"COM_PORT", "NONE"}});
    const ProgramResult none = program.send({"ID?"});
    EXPECT_EQ(none.exitCode, ExitPortUnavailable);
    EXPECT_NE(none.err.find("no port chosen"), std::string::npos) << none.err;

    // A table line whose device is gone.
    program.stopDevice();
    std::filesystem::create_directories(program.settingsFolder());
    // Replaces the table with a single line for COM7, so the name is found and the failure comes
    // from the device itself: "not present" instead of "not in the port table".
    WriteBytes(program.settingsFolder() + "ports.conf", "COM7=" + program.link() + "\n");
    const ProgramResult absent = program.send({"--port", kDevicePort, "ID?"});
    EXPECT_EQ(absent.exitCode, ExitPortUnavailable);
    EXPECT_NE(absent.err.find("COM7: not present"), std::string::npos) << absent.err;
}

TEST(SendPort, APortHeldByAnotherOpenIsInUse) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    // Takes the port through the PosixPort code within the test process, so vexal-send meets a
    // holder that is another process.
    const int held = PosixOpenPort(program.link());
    ASSERT_GE(held, 0);
    const ProgramResult refused = program.send({"ID?"});
    EXPECT_EQ(refused.exitCode, ExitPortInUse);
    EXPECT_NE(refused.err.find("COM7: in use"), std::string::npos) << refused.err;
    // The message names the device's path as well as the COM name.
    EXPECT_NE(refused.err.find(program.link()), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    PosixClosePort(held);

    // The same command with nothing changed but the holder gone: this ties the refusal above to
    // the open port and not to the settings or the device.
    const ProgramResult after = program.send({"ID?"});
    EXPECT_EQ(after.out, kId + "\n");
    EXPECT_EQ(after.exitCode, ExitOk);
    EXPECT_TRUE(PortIsFree(program.link()));
}

// One signal and the state the program is in when it arrives: reading a reply, or waiting for its
// next command.
struct EndingSignal {
    const char* name;
    int signal;
    bool fromInput; // waiting for standard input rather than for a reply
};

void PrintTo(const EndingSignal& c, std::ostream* os) {
    *os << c.name;
}

class SendSignals : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(SendSignals, ReleaseThePortAndEndByTheSignal) {
    const EndingSignal& c = GetParam();
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    // No response time-out: without the signal the read would wait about 82 s.
    program.writeSettings({{"R_TIMEOUT", "OFF"}});
    ProgramRun run;
    // With no command and an open input the program waits for a line on standard input; SILENT
    // makes it wait for a reply that does not come.
    ASSERT_TRUE(c.fromInput ? program.start(run, {}, "", true) : program.start(run, {"SILENT"}));
    // The signal may be sent only once the program holds the port. Sent earlier, it could end the
    // program before the port was opened, and the check for a free port would prove nothing.
    ASSERT_TRUE(WaitUntilProcessHolds(run.pid(), program.link()));
    kill(run.pid(), c.signal);
    // 40 s lies well below the 82 s or so of the unlimited read, so a signal that was ignored
    // shows up as a program still running and not as a late success.
    const ProgramResult result = run.wait(std::chrono::seconds(40));
    ASSERT_TRUE(result.finished) << "still running";
    // The program must end by the signal itself and not by an ordinary exit, so that a calling
    // script can tell it was interrupted.
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(PortIsFree(program.link()));
}

INSTANTIATE_TEST_SUITE_P(Devsim, SendSignals,
                         ::testing::Values(EndingSignal{"SigintDuringTheRead", SIGINT, false},
                                           EndingSignal{"SigtermDuringTheRead", SIGTERM, false},
                                           EndingSignal{"SigtermWaitingForInput", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                             return std::string(info.param.name);
                         });

TEST(SendSettings, MissingOrBrokenSettingsGiveTheDefaultsAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::string text; // the working copy; empty: none
        std::string note;
    };
    // In the second case the file asks for LF while the device uses CR: the replies expected below
    // come only if that line is ignored and the default CR applies.
    const std::vector<Case> cases = {
        {"missing", "", "not found"},
        {"not a settings file", "COM_PORT=COM7\nDELIMITER=LF\n", "not a settings file"},
        {"a value missing", ".BEGIN\nCOM_PORT=COM7\nCOM_BPS=\n.END\n",
         "a setting is missing or empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendProgram program;
        ASSERT_TRUE(program.startDevice()) << program.error();
        // An empty text leaves the file out altogether; an empty file would be a different case.
        if (!c.text.empty()) {
            WriteBytes(program.workingCopy(), c.text);
        }
        const auto before = FolderSnapshot(program.home());
        // The defaults (9600, CR, 1K) on the port named here.
        const ProgramResult result = program.send({"--port", kDevicePort, "ID?", "BYTES 1100"});
        // The default buffer of 1K decides here: of the 1100 bytes requested, 1024 are printed and
        // the cut is marked. With the 6K that writeSettings() sets, nothing would be cut.
        EXPECT_EQ(result.out, kId + "\n" + BytesPattern(1024) + "\n...\n");
        EXPECT_NE(result.err.find(program.workingCopy() + ": " + c.note), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("Error: Receive Buffer Overflow > 1100 (MAX. 1024)"),
                  std::string::npos);
        // Falling back to the defaults must not create or repair a settings file, nor add anything
        // else to the home.
        EXPECT_EQ(FolderSnapshot(program.home()), before);
    }
}

TEST(SendSettings, ConfigFileInsteadOfTheWorkingCopy) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice("STX_ETX")) << program.error();
    program.writeSettings(); // CR: the device would never see a command end
    const std::string config = program.home() + "/bench.vxl";
    program.writeSettings({{"DELIMITER", "STX_ETX"}}, config);
    const auto before = FolderSnapshot(program.home());
    // The raw reply carries the STX and ETX of the given file. Had the working copy been used, its
    // CR frame would not have been understood by this device.
    const ProgramResult result = program.send({"--config", config, "--raw", "ECHO x"});
    EXPECT_EQ(result.out, "\x02x\x03");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, ExitOk);
    EXPECT_EQ(FolderSnapshot(program.home()), before);
}

TEST(SendArguments, HelpVersionAndBadArguments) {
    SendProgram program; // no device: none of these opens a port
    const ProgramResult help = program.send({"--help"});
    EXPECT_EQ(help.out, SendHelpText());
    EXPECT_EQ(help.exitCode, ExitOk);
    // --version is carried out alone: the command beside it is not sent, which would fail here as
    // there is no device.
    const ProgramResult version = program.send({"--version", "ID?"});
    EXPECT_EQ(version.out, SendVersionText());
    EXPECT_EQ(version.exitCode, ExitOk);
    const ProgramResult bad = program.send({"--bogus", "ID?"});
    EXPECT_EQ(bad.exitCode, ExitBadArguments);
    EXPECT_NE(bad.err.find("unknown option --bogus"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The request/response bench: scripts, expectations, the exchange log, repeats and statistics.

namespace {

// The lines of a JSON Lines file, each as its text.
Strings LogLines(const std::string& path) {
    // Only lines that end in a line feed count, so "a\nb" gives just "a". A log can thus be read
    // while the program is still writing it, without taking half a line for an exchange. A file
    // that does not exist yet gives no lines, which lets a test poll from the start.
    Strings lines;
    if (!std::filesystem::exists(path)) {
        return lines;
    }
    const std::string text = ReadBytes(path);
    size_t start = 0;
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SendScript, ResultsAsTapAndJunitAndEveryExchangeInTheLog) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const std::string script = program.home() + "/check.vxs";
    // The split reply comes last: the rest after its pause is left in the port, where it would
    // be the reply to a command sent before the next purge.
    WriteBytes(script, "# devsim, every kind of step\n"
                       "send ID?\n"
                       "expect VEXAL DEVSIM 1.0\n"
                       "send SILENT\n"
                       "status timeout\n"
                       "repeat 2\n"
                       "  send ECHO x\n"
                       "  expect y\n"
                       "end\n"
                       "wait 1\n"
                       "send ECHO last\n"
                       "send SPLIT 300 halves\n" // the pause ends the reply at its first half
                       "match ^hal\n");
    const std::string junit = program.home() + "/results.xml";
    const std::string log = program.home() + "/exchanges.jsonl";
    const ProgramResult result = program.send({"--script", script, "--junit", junit, "--log", log});
    ASSERT_TRUE(result.finished);
    // The status comes from the two failed `expect y` alone. The timeout of SILENT is what `status
    // timeout` asks for, so it counts as passed.
    EXPECT_EQ(result.exitCode, ExitExpectFailed);
    const std::string failedX = "# expected: y\n# status: ok\n# reply: x\n";
    EXPECT_EQ(result.out, "TAP version 13\n"
                          "ok 1 - line 2: ID?\n"
                          "ok 2 - line 4: SILENT\n"
                          "not ok 3 - line 7: ECHO x\n" +
                              failedX + "not ok 4 - line 7: ECHO x\n" + failedX +
                              "ok 5 - line 11: ECHO last\n"
                              "ok 6 - line 12: SPLIT 300 halves\n"
                              "1..6\n");
    EXPECT_EQ(result.err, "");

    const std::string xml = ReadBytes(junit);
    EXPECT_TRUE(Holds(xml, "<testsuite name=\"check.vxs\" tests=\"6\" failures=\"2\"")) << xml;
    EXPECT_TRUE(Holds(xml, "name=\"4 line 7: ECHO x\" time=\"")) << xml;
    // The quotes around the reply are escaped, since the message stands inside an XML attribute.
    EXPECT_TRUE(Holds(xml, "<failure message=\"expected y, got &quot;x&quot;\"")) << xml;
    EXPECT_TRUE(Holds(xml, "<system-out>VEXAL DEVSIM 1.0</system-out>")) << xml;

    const Strings lines = LogLines(log);
    ASSERT_EQ(lines.size(), 6u);
    // The log tells how an exchange went, not whether the test passed: the expected timeout is
    // still "timeout" here though TAP calls it ok. A reply that arrived but did not match is
    // "expect-failed".
    const Strings statuses = {"ok", "timeout", "expect-failed", "expect-failed", "ok", "ok"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(Holds(lines[i], "\"status\":\"" + statuses[i] + "\"")) << lines[i];
        EXPECT_TRUE(Holds(lines[i], "\"path\":\"" + program.link() + "\"")) << lines[i];
    }
    // The closing quote is left out of the pattern because the test fixes only how the first half
    // begins.
    EXPECT_TRUE(Holds(lines[5], "\"reply\":\"hal")) << lines[5];
    EXPECT_TRUE(Holds(lines[5], "\"ended_by\":\"gap\"")) << lines[5];
    // The exchange with SILENT had no reply, so there is no time to give: null, and not 0, which
    // would read as a very fast reply.
    EXPECT_TRUE(Holds(lines[1], "\"round_trip_us\":null")) << lines[1];
    EXPECT_TRUE(Holds(lines[2], "\"expected\":\"y\"")) << lines[2];
    EXPECT_FALSE(Holds(lines[4], "\"expected\"")) << "only where something was expected";
    EXPECT_TRUE(PortIsFree(program.link()));
}

TEST(SendScript, AFaultBeforeAnythingIsSentSendsNothing) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const std::string script = program.home() + "/bad.vxs";
    // VANISH first: had anything been sent, the device would be gone.
    WriteBytes(script, "send VANISH\nsend ID?\nexpect ok\nexpect twice\n");
    const std::string log = program.home() + "/never.jsonl";
    const std::string fifo = program.home() + "/fifo";
    // A FIFO without a reader blocks an ordinary open for writing, so this case also shows that
    // the program refuses such a log and does not hang on it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        Strings args;
        std::string reason;
    };
    // Where commands are given as arguments VANISH comes first, so a fault found only after
    // sending had begun would cost the device. In both escape cases VANISH itself is valid and the
    // second argument is faulty: all arguments have to be checked before the first is sent.
    const std::vector<Case> cases = {
        {"a fault in the script", {"--script", script, "--log", log}, "bad.vxs: line 4: "},
        {"a script that cannot be read",
         {"--script", program.home() + "/none.vxs"},
         "cannot read the script"},
        {"a log that cannot be opened",
         {"--log", program.home() + "/no/folder/x", "VANISH"},
         "cannot open the exchange log"},
        {"a log on a FIFO nobody reads",
         {"--log", fifo, "VANISH"},
         "cannot open the exchange log " + fifo + ": it is no regular file"},
        {"a log on a device", {"--log", "/dev/full", "VANISH"}, "it is no regular file"},
        {"a JUnit file in a folder that does not exist",
         {"--junit", program.home() + "/no/folder/results.xml", "VANISH"},
         "the JUnit file " + program.home() +
             "/no/folder/results.xml cannot be written: the "
             "folder " +
             program.home() + "/no/folder does not exist"},
        {"a bad escape", {"--escapes", "VANISH", "ECHO \\q"}, "unknown escape \\q"},
        {"a short hex escape", {"--escapes", "VANISH", "ECHO \\x4"}, "\\x needs two hex digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult result = program.send(c.args);
        EXPECT_EQ(result.exitCode, ExitBadArguments);
        EXPECT_TRUE(Holds(result.err, c.reason)) << result.err;
        // Not even the TAP header may come out, so a reader of the results does not take the run
        // for one that started.
        EXPECT_EQ(result.out, "");
    }
    // The faulty script is refused before its log is opened, so no empty log is left behind.
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(program.send({"ID?"}).out, kId + "\n") << "the device is still there";
}

TEST(SendScript, DevNullAnEmptyFileAndAPipeAreScripts) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const std::string empty = program.home() + "/empty.vxs";
    WriteBytes(empty, "");
    for (const std::string& script : {std::string("/dev/null"), empty}) {
        const ProgramResult result = program.send({"--script", script});
        EXPECT_EQ(result.exitCode, ExitOk) << script << ": " << result.err;
        // The plan "1..0" is the TAP form of a run without tests; the output stays valid TAP and
        // the run counts as passed.
        EXPECT_EQ(result.out, "TAP version 13\n1..0\n") << script;
    }
    const std::string fifo = program.home() + "/generated.vxs";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until someone opens it for reading, so the script has to be
    // written from a second thread while the program runs. join() in turn relies on the program
    // having opened the FIFO.
    std::thread writer([&] { WriteBytes(fifo, "send ID?\nexpect " + kId + "\n"); });
    const ProgramResult piped = program.send({"--script", fifo});
    writer.join();
    EXPECT_EQ(piped.out, "TAP version 13\nok 1 - line 1: ID?\n1..1\n") << piped.err;
    // A folder exists and can be opened, but not read as a file, so it must be reported like an
    // unreadable script and not pass as an empty one.
    EXPECT_EQ(program.send({"--script", program.home()}).err,
              "vexal-send: cannot read the script " + program.home() + "\n");
}

TEST(SendExpect, EveryReplyOfTheCommandsIsChecked) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    // After the C++ escapes the program gets ^VEXAL .* \d\.\d$, which "VEXAL DEVSIM 1.0" meets
    // from its first character to its last.
    const ProgramResult met = program.send({"--expect", "^VEXAL .* \\d\\.\\d$", "ID?", "ID?"});
    EXPECT_EQ(met.out, kId + "\n" + kId + "\n");
    EXPECT_EQ(met.exitCode, ExitOk);

    // Only the middle reply "x" misses the pattern. It is still printed, one message is written,
    // and the last command runs.
    const ProgramResult missed = program.send({"--expect", "^VEXAL", "ID?", "ECHO x", "ID?"});
    EXPECT_EQ(missed.out, kId + "\nx\n" + kId + "\n") << "the later commands are still sent";
    EXPECT_EQ(missed.err, "Expectation failed: the reply does not match /^VEXAL/\n");
    EXPECT_EQ(missed.exitCode, ExitExpectFailed);

    // A failed exchange keeps its own status when it fails first.
    const ProgramResult silent = program.send({"--expect", "^VEXAL", "RAW 000D", "ECHO x"});
    EXPECT_EQ(silent.exitCode, ExitExpectFailed) << "no data does not meet the expectation";

    // Bytes that cannot be typed; without --escapes a backslash is sent as written.
    EXPECT_EQ(program.send({"--escapes", "ECHO a\\tb\\x41\\\\"}).out, "a<HT>bA\\\n");
    EXPECT_EQ(program.send({"ECHO a\\tb"}).out, "a\\tb\n");
}

TEST(SendLog, ALogThatCannotBeWrittenFailsTheRunAndTheRepliesStillCome) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const std::string log = program.home() + "/full.jsonl";
    ProgramResult result;
    {
        // As a full disk: the program inherits the limit, so no line fits into its log.
        const FileSizeLimit full(1);
        result = program.send({"--log", log, "ID?", "ID?"});
    }
    EXPECT_EQ(result.out, kId + "\n" + kId + "\n");
    // Two exchanges could not be logged, but the message comes once, not for each lost line.
    EXPECT_EQ(result.err, "vexal-send: the exchange log " + log + " cannot be written\n");
    // Both exchanges succeeded, so this status comes from the log alone: an incomplete log must
    // not look like a good run.
    EXPECT_EQ(result.exitCode, ExitOutputFailed);
}

// Into a pipe replies are written in blocks, but never held while the program waits for whoever
// reads them: a program that feeds one command, reads its reply and only then feeds the next
// one gets each reply in time.
TEST(SendOutputToAPipe, EachReplyComesOutBeforeTheNextCommandIsAwaited) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    ProgramRun run;
    ASSERT_TRUE(program.start(run, {"--until-delimiter"}, "", true));
    const std::pair<std::string, std::string> turns[] = {{"ID?\n", kId + "\n"},
                                                         {"ECHO two words\n", "two words\n"}};
    for (const auto& [command, reply] : turns) {
        ASSERT_TRUE(run.writeInput(command));
        // Checked while the input is still open and no further command has been sent. A program
        // that kept its replies until its buffer was full or its input ended would not pass.
        EXPECT_TRUE(run.readOutputUntil(reply)) << "no reply to " << command;
    }
    // The end of the input is what ends the program; without it the wait below would find it still
    // waiting for a command.
    run.closeInput();
    const ProgramResult result = run.wait();
    // The result holds the whole output, including what readOutputUntil() has already seen.
    EXPECT_EQ(result.out, kId + "\ntwo words\n");
    EXPECT_EQ(result.exitCode, ExitOk);
}

// With --line-buffered each reply is written as soon as it is judged: the device (played by the
// test on a pty of its own) answers the second command only after the first reply came out.
TEST(SendOutputToAPipe, LineBufferedWritesEachReplyWhileTheNextExchangeWaits) {
    SendProgram program;
    // 1200 bit/s: a response time-out of many seconds, so the second exchange waits it out
    // only when the first reply is held back.
    program.writeSettings({{"COM_BPS", "1200"}});
    // No devsim here: the test has to decide when each reply is sent, which a device that answers
    // by itself would not allow. The port table line is therefore written by hand.
    PtyPair device;
    WriteBytes(program.settingsFolder() + "ports.conf", "COM7=" + device.slavePath() + "\n");
    // True only if exactly this frame arrived: extra bytes before it, such as the rest of an
    // earlier command, make the comparison fail.
    const auto receiveCommand = [&](const std::string& frame) {
        std::string got;
        return device.receiveUntil(frame, got, 30000) && got == frame;
    };
    ProgramRun run;
    ASSERT_TRUE(program.start(run, {"--line-buffered", "--until-delimiter", "ONE?", "TWO?"}));
    ASSERT_TRUE(receiveCommand("ONE?\r"));
    device.send("first\r");
    // The arrival of TWO? proves that the first exchange is over. From here until "second" is
    // sent, the program can only wait, so "first" has to be out already.
    ASSERT_TRUE(receiveCommand("TWO?\r"));
    EXPECT_TRUE(run.readOutputUntil("first\n")) << "the first reply waited for the second one";
    device.send("second\r");
    const ProgramResult result = run.wait();
    EXPECT_EQ(result.out, "first\nsecond\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, ExitOk);
}

TEST(SendRepeat, StatisticsOfRepeatedQueriesEndedAtTheDelimiter) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const std::string log = program.home() + "/poll.jsonl";
    const ProgramResult result = program.send(
        {"--repeat", "20", "--interval", "1", "--stats", "--until-delimiter", "--log", log, "ID?"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, ExitOk);
    std::string expected;
    // Each of the 20 repeats prints its reply; the statistics go to standard error and leave this
    // output as it is.
    for (int i = 0; i < 20; ++i) {
        expected += kId + "\n";
    }
    EXPECT_EQ(result.out, expected);
    // The counts are exact, so the text up to "min " is compared as a prefix. The times differ
    // from run to run, so below only their labels are looked for.
    EXPECT_EQ(result.err.rfind("exchanges: 20, ok: 20, time-outs: 0, errors: 0\n"
                               "round trip (ms, 20 replies): min ",
                               0),
              0u)
        << result.err;
    EXPECT_TRUE(Holds(result.err, " median ") && Holds(result.err, " p95 ") &&
                Holds(result.err, " p99 ") && Holds(result.err, " max "))
        << result.err;
    EXPECT_TRUE(Holds(result.err, " ms | #")) << result.err;
    const Strings lines = LogLines(log);
    ASSERT_EQ(lines.size(), 20u);
    for (const std::string& line : lines) {
        // Each read must have stopped at the CR, and not at a pause in the line, which the log
        // would give as "gap".
        EXPECT_TRUE(Holds(line, "\"ended_by\":\"delimiter\"")) << line;
    }
}

TEST(SendRepeat, SigintPrintsTheStatisticsBeforeTheSignalEndsTheProgram) {
    SendProgram program;
    ASSERT_TRUE(program.startDevice()) << program.error();
    program.writeSettings();
    const std::string log = program.home() + "/poll.jsonl";
    ProgramRun run;
    // So many repeats cannot finish within the test, so only the signal can end this run.
    ASSERT_TRUE(program.start(
        run, {"--repeat", "1000000000", "--stats", "--until-delimiter", "--log", log, "ID?"}));
    // Some exchanges are done once the log holds their lines.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Three finished lines make sure there are replies to compute round trips from. If they do not
    // come within 30 s the loop gives up, and the checks after it decide.
    while (LogLines(log).size() < 3 && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(run.pid(), SIGINT);
    const ProgramResult result = run.wait(std::chrono::seconds(40));
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.signal, SIGINT);
    // The number of exchanges depends on when the signal arrives, so only the start of the line is
    // fixed. It must be the very first output on standard error.
    EXPECT_EQ(result.err.rfind("exchanges: ", 0), 0u) << result.err;
    EXPECT_TRUE(Holds(result.err, "round trip (ms, ")) << result.err;
    EXPECT_TRUE(PortIsFree(program.link()));
}

} // namespace
