// A run of vexal-send without a process: its exchanges go to a stand-in for the running Vexal's
// exchange service, its results to files of a temporary folder.
#include "TempFolder.h"
#include "send/SendExit.h"
#include "send/SendRun.h"

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Answers each request with the next reply of its queue and keeps the requests; Failed once
// the queue is empty.
class ScriptedService : public SharedExchange {
public:
    // Taken from the front, one for each exchange, so a test fills it in the order of its sends.
    std::deque<ExchangeReply> replies;
    std::vector<ExchangeRequest> requests;

    SharedPort::Result Exchange(const ExchangeRequest& request, ExchangeReply& reply,
                                std::string& error) override {
        // Recorded before the queue is checked, so a request that then fails is kept too: one
        // queued reply and two exchanges leave two requests.
        requests.push_back(request);
        if (replies.empty()) {
            error = "the exchange service closed the connection";
            return SharedPort::Result::Failed;
        }
        reply = replies.front();
        replies.pop_front();
        return SharedPort::Result::Answered;
    }
};

// A successful exchange that ended at a CR. The delimiter stays in kept but is left out of reply
// and receivedLength: Answer("x") gives the reply "x", "x" plus CR in kept, and a length of 1.
ExchangeReply Answer(const std::string& text) {
    ExchangeReply reply;
    reply.status = ExchangeStatus::Ok;
    reply.responseStatus = 0; // StatusOk
    reply.reply = text;
    reply.kept = text + "\r";
    reply.receivedLength = static_cast<int>(text.size());
    reply.delimiter = "CR";
    reply.comBuf = "2K";
    reply.roundTripMicros = 120;
    reply.endedBy = "delimiter";
    return reply;
}

// The run's streams on two files of the folder.
class RunOutput {
public:
    // Creates both files or empties them. The folder has to exist by then, so the tests declare it
    // first, which also destroys it last.
    explicit RunOutput(const TempFolder& folder)
        : outPath_(folder.file("out")), errPath_(folder.file("err")) {
        out_ = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        err_ = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~RunOutput() {
        close(out_);
        close(err_);
    }
    // A copy would close the same two descriptors a second time.
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;
    // Lends the descriptors; the destructor here closes them. This object must therefore outlive
    // the run that writes to them, and the tests declare it before their SendRun.
    SendStreams streams() const { return {out_, err_}; }
    std::string out() const { return ReadBytes(outPath_); }
    std::string err() const { return ReadBytes(errPath_); }

private:
    std::string outPath_;
    std::string errPath_;
    int out_ = -1;
    int err_ = -1;
};

TEST(SendRunShared, ScriptResultsComeFromTheServiceRepliesAsFromOwnExchanges) {
    TempFolder folder;
    RunOutput output(folder);
    SendOptions options;
    options.scriptPath = folder.file("board.vxs");
    options.junitPath = folder.file("board.xml");
    options.untilDelimiter = true;
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseSendScript("send ID?\nexpect VEXAL DEVSIM 1.0\nsend ECHO x\nexpect y\n", false,
                                steps, error))
        << error;

    SettingsRecord settings;
    settings.COM_PORT = "COM7";
    PortSession session;
    ScriptedService service;
    // One reply for each send of the script; a third exchange would get Failed.
    service.replies = {Answer("VEXAL DEVSIM 1.0"), Answer("x")};
    SendRun run(options, settings, session, output.streams());
    run.setShared(&service);
    // An unmet expectation does not make the call return false; it shows in the exit status.
    EXPECT_TRUE(run.RunScript(steps));
    run.Finish("board.vxs", "2027-01-05T00:00:00.000Z");

    EXPECT_EQ(run.exitStatus(), ExitExpectFailed);
    ASSERT_EQ(service.requests.size(), 2u);
    // The script names no port, so the request has to take it from COM_PORT of the settings.
    EXPECT_EQ(service.requests[1].port, "COM7");
    EXPECT_EQ(service.requests[1].command, "ECHO x");
    EXPECT_TRUE(service.requests[1].untilDelimiter);
    EXPECT_EQ(output.out(), "TAP version 13\n"
                            "ok 1 - line 1: ID?\n"
                            "not ok 2 - line 3: ECHO x\n"
                            "# expected: y\n# status: ok\n# reply: x\n"
                            "1..2\n");
    EXPECT_EQ(output.err(), "");
    const std::string xml = ReadBytes(options.junitPath);
    EXPECT_NE(xml.find("<testsuite name=\"board.vxs\" tests=\"2\" failures=\"1\""),
              std::string::npos)
        << xml;
}

// Three commands meet a single reply, so the second exchange fails and the third must not be
// tried.
TEST(SendRunShared, ABrokenServiceEndsTheRunWithACommunicationError) {
    TempFolder folder;
    RunOutput output(folder);
    SendOptions options;
    options.commandsGiven = true;
    options.commands = {"ID?", "ID?", "ID?"};
    SettingsRecord settings;
    settings.COM_PORT = "COM7";
    PortSession session;
    ScriptedService service;
    service.replies = {Answer("VEXAL DEVSIM 1.0")};
    SendRun run(options, settings, session, output.streams());
    run.setShared(&service);
    EXPECT_FALSE(run.RunCommands());
    run.Finish("vexal-send", "2027-01-05T00:00:00.000Z");

    EXPECT_EQ(run.exitStatus(), ExitCommError);
    EXPECT_EQ(service.requests.size(), 2u); // nothing after the broken exchange
    // The reply received before the failure is still written out, and the service's own error text
    // goes to the error stream behind the program name.
    EXPECT_EQ(output.out(), "VEXAL DEVSIM 1.0\n");
    EXPECT_EQ(output.err(), "vexal-send: the exchange service closed the connection\n");
}

TEST(SendExitStatus, TheWorstOfSeveralPortsByOneOrderOfEveryStatus) {
    std::vector<int> order(kExitStatusesWorstFirst.begin(), kExitStatusesWorstFirst.end());
    std::vector<int> all;
    for (const ExitStatusRow& row : kExitStatusTable) {
        all.push_back(row.status);
    }
    // Sorting drops the ranking and leaves the set of statuses. Equality with the unsorted table
    // shows that each status is ranked exactly once, and also needs the table to list its rows by
    // ascending status.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, all);
    struct Case {
        int a;
        int b;
        int worse;
    };
    // Each pair is compared both ways round, since the result must not depend on which port
    // reports first. ExitOk with itself covers two equal statuses.
    for (const Case& c :
         std::vector<Case>{{ExitOk, ExitExpectFailed, ExitExpectFailed},
                           {ExitExpectFailed, ExitTimeout, ExitTimeout},
                           {ExitCommError, ExitPortUnavailable, ExitPortUnavailable},
                           {ExitVexalNoAnswer, ExitPortUnavailable, ExitVexalNoAnswer},
                           {ExitPortInUse, ExitOutputFailed, ExitOutputFailed},
                           {ExitOk, ExitOk, ExitOk}}) {
        EXPECT_EQ(WorseExitStatus(c.a, c.b), c.worse) << c.a << " " << c.b;
        EXPECT_EQ(WorseExitStatus(c.b, c.a), c.worse) << c.b << " " << c.a;
    }
}

} // namespace
