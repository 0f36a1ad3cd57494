// What the reports of a run say when it cannot run to its end (the running Vexal goes, the
// port cannot be had, an Esc aborts an exchange), on a fixed schedule, and what a long run
// keeps in memory: runs of SendRun against a stand-in service, and the program itself, with
// prove and xmllint reading its TAP and JUnit output as CI does.
#include "DevsimProcess.h"
#include "SendTestSupport.h"
#include "TempFolder.h"
#include "send/SendExit.h"
#include "send/SendRun.h"
#include "send/SendSchedule.h"
#include "settings/SettingsStore.h"
#include "terminal/Framing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace sendtest;

namespace {

using Strings = std::vector<std::string>;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

Strings Lines(const std::string& path) {
    std::ifstream in(path);
    Strings lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Answers the first `answers` requests with reply (or with the abort an Esc in Vexal gives),
// then fails as a service whose Vexal was killed does.
class StandInService : public SharedExchange {
public:
    long long answers = 0;
    int responseStatus = StatusOk;
    long long requests = 0;

    SharedPort::Result Exchange(const ExchangeRequest&, ExchangeReply& reply,
                                std::string& error) override {
        if (++requests > answers) {
            error = "the exchange service closed the connection";
            return SharedPort::Result::Failed;
        }
        reply.status = ExchangeStatus::Ok;
        reply.responseStatus = responseStatus;
        if (responseStatus == StatusOk) {
            reply.reply = "VEXAL DEVSIM 1.0";
            reply.kept = reply.reply + "\r";
            reply.receivedLength = static_cast<int>(reply.reply.size());
            reply.roundTripMicros = 120;
            reply.endedBy = "gap";
        }
        reply.delimiter = "CR";
        reply.comBuf = "2K";
        return SharedPort::Result::Answered;
    }
};

// A third-party program's verdict: its exit status and what it printed.
ProgramResult RunTool(const Strings& args) {
    ProgramRun run;
    if (!run.start(args, {}, "")) {
        return {};
    }
    return run.wait();
}

// prove reading a TAP file as the output of a test.
ProgramResult Prove(const std::string& tapFile) {
    return RunTool({"/usr/bin/prove", "--exec", "/bin/cat", tapFile});
}

bool HaveTools() {
    return std::filesystem::exists("/usr/bin/prove") && std::filesystem::exists("/usr/bin/xmllint");
}

class ReportRun {
public:
    ReportRun() {
        out_ = open(folder_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        err_ = open(folder_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        settings_.COM_PORT = "COM7";
    }
    ~ReportRun() {
        close(out_);
        close(err_);
    }
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    SendOptions options;
    StandInService service;

    // The script's run through the stand-in, its reports written at the end.
    int RunScript(const std::string& script) {
        std::vector<ScriptStep> steps;
        std::string error;
        EXPECT_TRUE(ParseSendScript(script, false, steps, error)) << error;
        SendRun run(options, settings_, session_, {out_, err_});
        std::string logError;
        if (!options.logPath.empty()) {
            EXPECT_TRUE(run.log().Open(options.logPath, logError)) << logError;
        }
        run.setShared(&service);
        run.RunScript(steps);
        run.Finish("board.vxs", "2027-01-05T00:00:00.000Z");
        return run.exitStatus();
    }
    std::string file(const std::string& name) const { return folder_.file(name); }
    std::string out() const { return ReadBytes(folder_.file("out")); }
    std::string err() const { return ReadBytes(folder_.file("err")); }

private:
    TempFolder folder_;
    int out_ = -1;
    int err_ = -1;
    SettingsRecord settings_;
    PortSession session_;
};

} // namespace

// Vexal goes while the script's second exchange waits: that exchange is "not ok" with the
// reason, the plan is the whole script's and the run bails out; JUnit has an error for it and
// for each exchange not run; the log has its line.
TEST(SendRunReports, AScriptCutOffFailsInEveryReport) {
    ReportRun run;
    run.options.scriptPath = run.file("board.vxs");
    run.options.junitPath = run.file("board.xml");
    run.options.logPath = run.file("board.jsonl");
    run.service.answers = 1;
    const int status =
        run.RunScript("send ID?\nsend ECHO a\nexpect a\nrepeat 2\n send ECHO b\nend\n");
    EXPECT_EQ(status, ExitCommError);
    const std::string reason = "the exchange service closed the connection";
    EXPECT_EQ(run.out(), "TAP version 13\n"
                         "ok 1 - line 1: ID?\n"
                         "not ok 2 - line 2: ECHO a\n"
                         "# not completed: " +
                             reason + "\n1..4\nBail out! " + reason + "\n");
    const std::string xml = ReadBytes(run.options.junitPath);
    EXPECT_TRUE(Holds(xml, "<testsuite name=\"board.vxs\" tests=\"4\" failures=\"0\" errors=\"3\""))
        << xml;
    EXPECT_TRUE(Holds(xml, "name=\"2 line 2: ECHO a\" time=\"0.000\">\n      <error message=\"not "
                           "completed: " +
                               reason + "\" type=\"not-completed\"/>"))
        << xml;
    EXPECT_TRUE(Holds(xml, "name=\"4 line 5: ECHO b\" time=\"0.000\">\n      <error message=\"not "
                           "run: " +
                               reason + "\" type=\"not-run\"/>"))
        << xml;
    const Strings log = Lines(run.options.logPath);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(Holds(log[1], "\"command\":\"ECHO a\"")) << log[1];
    EXPECT_TRUE(Holds(log[1], "\"status\":\"comm-error\"")) << log[1];
    EXPECT_TRUE(Holds(log[1], "\"expected\":\"a\"")) << log[1];

    if (!HaveTools()) {
        GTEST_SKIP() << "prove and xmllint check the rest";
    }
    WriteBytes(run.file("cut.tap"), run.out());
    const ProgramResult proved = Prove(run.file("cut.tap"));
    EXPECT_NE(proved.exitCode, 0) << proved.out;
    EXPECT_TRUE(Holds(proved.out, "Bailout called")) << proved.out;
    EXPECT_EQ(RunTool({"/usr/bin/xmllint", "--noout", run.options.junitPath}).exitCode, 0);
}

// A long cut run lists its exchanges not run up to a bound, the rest in one case that counts
// them; the plan still counts every exchange of every round.
TEST(SendRunReports, AFarPlanIsCountedAndListedWithinABound) {
    ReportRun run;
    run.options.scriptPath = run.file("board.vxs");
    run.options.junitPath = run.file("board.xml");
    run.options.repeat = 1000;
    run.service.answers = 3;
    // An empty send makes no exchange without ENBL_NULL=ON.
    run.RunScript("repeat 1000\n send ECHO a\n send\nend\n");
    EXPECT_TRUE(Holds(run.out(), "\n1..1000000\nBail out! ")) << run.out();
    const std::string xml = ReadBytes(run.options.junitPath);
    EXPECT_TRUE(Holds(xml, "tests=\"1005\" failures=\"0\" errors=\"1002\"")) << xml.substr(0, 300);
    EXPECT_TRUE(Holds(xml, "name=\"1005 and 998996 more exchanges\""))
        << xml.substr(xml.size() - 600);
}

// Esc in the running Vexal aborts the script's exchange: status 4 and Vexal's warning, as
// without a script, whatever the step expected.
TEST(SendRunReports, AnExchangeAbortedByEscEndsAsAnAbort) {
    ReportRun run;
    run.options.scriptPath = run.file("board.vxs");
    run.service.answers = 2;
    run.service.responseStatus = StatusAborted;
    EXPECT_EQ(run.RunScript("send ID?\nexpect VEXAL DEVSIM 1.0\nsend ID?\n"), ExitCommError);
    EXPECT_EQ(run.err(), "Warning: Aborted by ESC Key\nWarning: Aborted by ESC Key\n");
    EXPECT_TRUE(Holds(run.out(), "not ok 1 - line 1: ID?\n# expected: VEXAL DEVSIM 1.0\n"
                                 "# status: aborted\n"))
        << run.out();
}

// Round trips are kept only for --stats, and then in fixed memory: a million exchanges leave
// the resident size where it was (a list of them took 8 bytes each, 16 MiB with its growth).
TEST(SendRunReports, AMillionExchangesKeepTheMemoryOfOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators hold freed memory back: no resident size to read";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' allocators hold freed memory back: no resident size to read";
#endif
#endif
    for (const bool stats : {false, true}) {
        SCOPED_TRACE(stats ? "with --stats" : "without --stats");
        ReportRun run;
        run.options.commandsGiven = true;
        run.options.commands = {"ID?"};
        run.options.stats = stats;
        run.options.repeat = 1000000;
        run.service.answers = run.options.repeat;
        const auto resident = [] {
            long pages = 0;
            long resident = 0;
            std::FILE* statm = std::fopen("/proc/self/statm", "r");
            if (statm != nullptr) {
                if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
                    resident = 0;
                }
                std::fclose(statm);
            }
            return resident * sysconf(_SC_PAGESIZE);
        };
        std::vector<ScriptStep> none;
        SettingsRecord settings;
        settings.COM_PORT = "COM7";
        PortSession session;
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        long grown = 0;
        {
            SendRun send(run.options, settings, session, {devNull, devNull});
            send.setShared(&run.service);
            const long before = resident();
            EXPECT_TRUE(send.RunCommands());
            grown = resident() - before;
            send.Finish("vexal-send", "2027-01-05T00:00:00.000Z");
        }
        close(devNull);
        EXPECT_EQ(run.service.requests, 1000000);
        EXPECT_LT(grown, 2L << 20) << "bytes";
    }
}

// The schedule of --period: on the grid while exchanges are short; a long one makes the next
// start late, once, and the slots it spanned count as missed.
TEST(PeriodSchedule, KeepsTheGridAndNeverDoublesUp) {
    using namespace std::chrono_literals;
    PeriodSchedule schedule(100ms);
    const PeriodSchedule::Clock::time_point t0{1000s};
    struct Step {
        std::chrono::milliseconds askedAt; // since t0
        std::chrono::milliseconds startsAt;
        uint64_t missed; // so far
    };
    const std::vector<Step> steps = {
        {0ms, 0ms, 0},     // the first at once
        {30ms, 100ms, 0},  // on its slot
        {100ms, 200ms, 0}, // the one before ended at once: the next waits for its slot
        {300ms, 300ms, 0}, // asked exactly at its slot
        {450ms, 450ms, 1}, // 400 went by: late, once
        {460ms, 500ms, 1}, // back on the grid, no second one at once
        {890ms, 890ms, 4}, // 600, 700 and 800 went by: one late start, on 800
        {900ms, 900ms, 4},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(schedule.Next(t0 + step.askedAt) - t0, step.startsAt)
            << "asked at " << step.askedAt.count() << " ms";
        EXPECT_EQ(schedule.missed(), step.missed) << "asked at " << step.askedAt.count() << " ms";
    }
}

namespace {

// The program in a configuration home of its own.
class Program {
public:
    Program() { std::filesystem::create_directories(settingsFolder()); }
    std::string settingsFolder() const { return home_.str() + "/cfg/Vornik/Vexal/"; }
    std::string file(const std::string& name) const { return home_.file(name); }
    ProgramResult Send(const Strings& args) {
        Strings argv = {VEXAL_SEND_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramRun run;
        if (!run.start(
                argv, {{"XDG_CONFIG_HOME", home_.str() + "/cfg"}, {"XDG_RUNTIME_DIR", home_.str()}},
                "")) {
            return {};
        }
        return run.wait();
    }

private:
    TempFolder home_;
};

} // namespace

// A port that cannot be opened at all: CI finds a failed report, not a missing one.
TEST(SendProgramReports, APortThatCannotBeOpenedFailsEveryReport) {
    Program program;
    const std::string script = program.file("check.vxs");
    WriteBytes(script, "send ID?\nexpect VEXAL DEVSIM 1.0\nrepeat 2\n send ECHO x\nend\n");
    const std::string junit = program.file("check.xml");
    const std::string log = program.file("check.jsonl");
    const ProgramResult result =
        program.Send({"--port", "COM9", "--script", script, "--junit", junit, "--log", log});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, ExitPortUnavailable);
    // The last line of standard error says why.
    const size_t last = result.err.rfind("vexal-send: ");
    ASSERT_NE(last, std::string::npos) << result.err;
    const std::string reason = result.err.substr(last + 12, result.err.size() - last - 13);
    EXPECT_TRUE(Holds(reason, "COM9")) << reason;
    EXPECT_EQ(result.out, "TAP version 13\n"
                          "not ok 1 - line 1: ID?\n"
                          "# not completed: " +
                              reason + "\n1..3\nBail out! " + reason + "\n");
    const std::string xml = ReadBytes(junit);
    EXPECT_TRUE(Holds(xml, "tests=\"3\" failures=\"0\" errors=\"3\"")) << xml;
    EXPECT_TRUE(Holds(xml, "name=\"3 line 4: ECHO x\"")) << xml;
    const Strings lines = Lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Holds(lines[0], "\"command\":\"ID?\"") &&
                Holds(lines[0], "\"status\":\"comm-error\""))
        << lines[0];

    // Without a script: the commands of the command line, or standard input as one case.
    const std::string commands = program.file("commands.xml");
    EXPECT_EQ(program.Send({"--port", "COM9", "--junit", commands, "ID?", "ECHO x"}).exitCode,
              ExitPortUnavailable);
    EXPECT_TRUE(Holds(ReadBytes(commands), "tests=\"2\" failures=\"0\" errors=\"2\""))
        << ReadBytes(commands);
    const std::string input = program.file("input.xml");
    EXPECT_EQ(program.Send({"--port", "COM9", "--junit", input}).exitCode, ExitPortUnavailable);
    EXPECT_TRUE(Holds(ReadBytes(input), "tests=\"1\" failures=\"0\" errors=\"1\""))
        << ReadBytes(input);
    EXPECT_TRUE(Holds(ReadBytes(input), "name=\"1 standard input\"")) << ReadBytes(input);

    if (!HaveTools()) {
        GTEST_SKIP() << "prove and xmllint check the rest";
    }
    const std::string tap = program.file("check.tap");
    WriteBytes(tap, result.out);
    const ProgramResult proved = Prove(tap);
    EXPECT_NE(proved.exitCode, 0) << proved.out;
    EXPECT_TRUE(Holds(proved.out, "Bailout called")) << proved.out;
    EXPECT_EQ(RunTool({"/usr/bin/xmllint", "--noout", junit}).exitCode, 0);
}

// --period: exchanges start a period apart however long each takes; one that takes longer than
// a period makes the next start late and the slots it spanned are counted (never fewer than
// its length allows, however loaded the machine).
TEST(SendProgramReports, PeriodStartsOnAScheduleAndCountsTheMisses) {
    Program program;
    DevsimProcess device;
    ASSERT_TRUE(device.start({"--link", program.file("ttyV"), "--table",
                              program.settingsFolder() + "ports.conf", "--com", "7"}))
        << device.error();
    const std::string ini = program.settingsFolder() + "Vexal.ini";
    WriteDefaultSettingsFile(ini);
    UpdateSettingKey(ini, "COM_PORT=", "COM7");
    UpdateSettingKey(ini, "COM_BPS=", "115200");
    const std::string log = program.file("poll.jsonl");
    const ProgramResult quick =
        program.Send({"--period", "100", "--repeat", "4", "--log", log, "--stats", "ID?"});
    ASSERT_TRUE(quick.finished);
    EXPECT_EQ(quick.exitCode, ExitOk) << quick.err;
    EXPECT_TRUE(Holds(quick.err, ", periods missed: ")) << quick.err;
    // The log's times (milliseconds) of the writes: never before their slot. The slots count from
    // just before the first exchange, whose own write may come a little after its slot (the purge,
    // a busy machine), so the times are measured from that write with that much slack.
    const Strings lines = Lines(log);
    ASSERT_EQ(lines.size(), 4u);
    const auto millis = [](const std::string& line) {
        // "time":"2027-01-05T00:40:01.250+00:00": seconds and milliseconds of the minute
        const size_t at = line.find("\"time\":\"") + 8 + 17;
        return std::stoi(line.substr(at, 2)) * 1000 + std::stoi(line.substr(at + 3, 3));
    };
    for (size_t k = 1; k < lines.size(); ++k) {
        const int since = (millis(lines[k]) - millis(lines[0]) + 60000) % 60000;
        EXPECT_GE(since, static_cast<int>(k) * 100 - 40) << lines[k];
    }

    // Each exchange takes at least 250 ms: the next starts late, and at least two slots go by.
    const ProgramResult slow =
        program.Send({"--period", "100", "--repeat", "3", "--stats", "DELAY 250 X"});
    ASSERT_TRUE(slow.finished);
    EXPECT_EQ(slow.exitCode, ExitOk) << slow.err;
    const size_t at = slow.err.find("periods missed: ");
    ASSERT_NE(at, std::string::npos) << slow.err;
    EXPECT_GE(std::stoi(slow.err.substr(at + 16)), 4) << slow.err;
}
