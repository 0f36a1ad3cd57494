/*
 * Checks how a command line for vexal-send becomes a SendOptions, and how the results of exchanges
 * become the exit status of the program. The parser tests hand an argument list to one helper,
 * which builds an argv and returns the verdict of ParseSendArgs, then compare the filled options
 * or look for a fragment of the error text. Most are tables of cases, so a new rule is usually one
 * more row. The exit status tests call the mapping functions directly and hold the help text to
 * the same table that defines the statuses.
 */
#include "send/SendArgs.h"
#include "send/SendExit.h"

#include "terminal/Framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Puts a program name in argv[0], so the arguments under test start at index 1 as they do in main.
// The pointers borrow the text of args and are good only for this call. No null pointer ends the
// array, so the count is what bounds it.
bool Parse(const Strings& args, SendOptions& options, std::string& error) {
    std::vector<const char*> argv = {"vexal-send"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    return ParseSendArgs(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(ParseSendArgs, AcceptedCommandLines) {
    struct Case {
        const char* what;
        Strings args;
        std::string port;
        std::string config;
        bool raw;
        // Says whether the commands come from the command line (true) or from standard input
        // (false). A bare "--" leaves it false, while an empty argument is a command and makes it
        // true.
        bool commandsGiven;
        Strings commands;
    };
    const std::vector<Case> cases = {
        {"no arguments: commands from standard input", {}, "", "", false, false, {}},
        {"each argument is one command",
         {"ID?", "ECHO a b"},
         "",
         "",
         false,
         true,
         {"ID?", "ECHO a b"}},
        {"options with separate values",
         {"--port", "COM7", "--config", "a.vxl", "--raw", "ID?"},
         "COM7",
         "a.vxl",
         true,
         true,
         {"ID?"}},
        {"options with =",
         {"--port=COM12", "--config=/x/b c.vxl"},
         "COM12",
         "/x/b c.vxl",
         false,
         false,
         {}},
        {"options after a command", {"ID?", "--raw"}, "", "", true, true, {"ID?"}},
        {"-- makes the rest commands", {"--", "--raw", "-x"}, "", "", false, true, {"--raw", "-x"}},
        {"-- alone: standard input", {"--"}, "", "", false, false, {}},
        {"a lone - and an empty text are commands", {"-", ""}, "", "", false, true, {"-", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh options for each case, so a field that one case sets can't make a later one pass.
        SendOptions options;
        std::string error;
        ASSERT_TRUE(Parse(c.args, options, error)) << error;
        EXPECT_EQ(options.port, c.port);
        EXPECT_EQ(options.configPath, c.config);
        EXPECT_EQ(options.raw, c.raw);
        EXPECT_EQ(options.commandsGiven, c.commandsGiven);
        EXPECT_EQ(options.commands, c.commands);
    }
}

// Ports gather from --port and --ports in the order they are named, ranges are expanded, and a
// repeated port keeps its first place. In the fourth case COM4 comes first, the range COM3-COM5
// then adds COM3 and COM5 but not COM4 again, and the last COM3 adds nothing.
TEST(ParseSendArgs, SeveralPortsEachOnceInTheOrderNamed) {
    struct Case {
        Strings args;
        Strings ports;
    };
    const std::vector<Case> cases = {
        {{"--port", "COM1", "--port", "COM2"}, {"COM1", "COM2"}},
        {{"--ports", "COM1,COM3-COM5"}, {"COM1", "COM3", "COM4", "COM5"}},
        {{"--ports=COM9-COM9,COMA"}, {"COM9", "COMA"}},
        {{"--port", "COM4", "--ports", "COM3-COM5", "--port", "COM3"}, {"COM4", "COM3", "COM5"}},
        {{"--ports", "COM98-COM99"}, {"COM98", "COM99"}},
    };
    for (const Case& c : cases) {
        SendOptions options;
        std::string error;
        ASSERT_TRUE(Parse(c.args, options, error)) << error;
        EXPECT_EQ(options.ports, c.ports);
        // The single port field holds the first of the list. Each case must name at least one
        // port, as front() on an empty vector is undefined.
        EXPECT_EQ(options.port, c.ports.front());
    }
    SendOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--wait-port", "30", "ID?"}, options, error)) << error;
    EXPECT_EQ(options.waitPortSeconds, 30);
    // Waiting for a port doesn't itself name one, so the list stays empty.
    EXPECT_TRUE(options.ports.empty());
}

TEST(ParseSendArgs, RefusedCommandLines) {
    struct Case {
        Strings args;
        // A part of the expected message, not all of it: the 86401 and 5s rows leave out the
        // allowed range that the 0 row spells out.
        std::string reason;
    };
    // The rows mark the edges of the accepted values: COM99 passes above and COM100 fails here,
    // and COMA is a name but can't bound a range. A range may not run backwards, though COM9-COM9
    // is accepted as one port.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-r"}, "unknown option -r"},
        {{"--port"}, "--port needs a value"},
        {{"--port="}, "--port needs a value"},
        {{"--config"}, "--config needs a value"},
        {{"--raw=yes"}, "--raw takes no value"},
        {{"--port", "NONE"}, "\"NONE\" is not a port name"},
        {{"--port", "COM100"}, "\"COM100\" is not a port name"},
        {{"--port", "com7"}, "\"com7\" is not a port name"},
        {{"--port", "COM-1"}, "\"COM-1\" is not a port name"},
        {{"--ports", "COM1,,COM2"}, "--ports: \"\" is not a port name"},
        {{"--ports", "COM1,COM100"}, "--ports: \"COM100\" is not a port name"},
        {{"--ports", "COM5-COM3"}, "--ports: \"COM5-COM3\" is no range of ports"},
        {{"--ports", "COM0-COM3"}, "--ports: \"COM0-COM3\" is no range of ports"},
        {{"--ports", "COMA-COMB"}, "--ports: \"COMA-COMB\" is no range of ports"},
        {{"--ports", "COM3-"}, "--ports: \"COM3-\" is no range of ports"},
        {{"--wait-port", "0"}, "--wait-port: \"0\" is no time from 1 to 86400 seconds"},
        {{"--wait-port", "86401"}, "--wait-port: \"86401\" is no time"},
        {{"--wait-port", "5s"}, "--wait-port: \"5s\" is no time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SendOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.args, options, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ParseSendArgs, HelpAndVersion) {
    SendOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--help"}, options, error));
    EXPECT_TRUE(options.help);
    ASSERT_TRUE(Parse({"--version"}, options, error));
    EXPECT_TRUE(options.version);
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // version itself open.
    EXPECT_EQ(SendVersionText().rfind("vexal-send ", 0), 0u);
}

// Communication error, abort and a full log share ExitCommError; the other responses listed map to
// a status each.
TEST(SendExitStatus, EachOutcomeHasItsOwnStatus) {
    const std::vector<std::pair<int, int>> cases = {
        {StatusOk, ExitOk},
        {StatusTimeout, ExitTimeout},
        {StatusNoData, ExitNoData},
        {StatusOverflow, ExitOverflow},
        {StatusCommError, ExitCommError},
        {StatusAborted, ExitCommError},
        {StatusLogFull, ExitCommError},
    };
    for (const auto& [response, exit] : cases) {
        EXPECT_EQ(ExitStatusOfResponse(response), exit) << response;
    }
    // The first failure decides the status of a run.
    EXPECT_EQ(CombineExitStatus(ExitOk, ExitTimeout), ExitTimeout);
    // The first argument is the status so far and the second the newest one: a later, different
    // failure doesn't replace it, nor does a later success clear it.
    EXPECT_EQ(CombineExitStatus(ExitTimeout, ExitNoData), ExitTimeout);
    EXPECT_EQ(CombineExitStatus(ExitNoData, ExitOk), ExitNoData);
}

TEST(SendExitStatus, HelpListsEveryStatusOnce) {
    const std::string help = SendHelpText();
    for (size_t i = 0; i < kExitStatusTable.size(); ++i) {
        const ExitStatusRow& row = kExitStatusTable[i];
        // A row's index must equal its status, so the table runs from 0 without gaps and a new
        // status goes at the end.
        EXPECT_EQ(row.status, static_cast<int>(i)); // distinct and in order
        // The number is right-aligned in four characters with two spaces after it: status 3 gives
        // "   3  " and then the meaning.
        const std::string line = (row.status < 10 ? "   " : "  ") + std::to_string(row.status) +
                                 "  " + std::string(row.meaning);
        // The newlines on both sides make this match a whole line, so a longer text that merely
        // contains the row doesn't count.
        EXPECT_NE(help.find("\n" + line + "\n"), std::string::npos) << line;
    }
}

} // namespace

namespace {

TEST(ParseSendArgs, DirectRefusesSharingAndNothingElse) {
    SendOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--direct", "ID?"}, options, error)) << error;
    EXPECT_TRUE(options.direct);
    EXPECT_FALSE(options.list || options.raw || options.help);
    EXPECT_EQ(options.commands, (Strings{"ID?"}));
    // The options still hold direct = true from the parse before, so this also shows that a parse
    // starts from the defaults instead of adding to what it is given.
    ASSERT_TRUE(Parse({"ID?"}, options, error)) << error;
    EXPECT_FALSE(options.direct) << "sharing unless asked not to";
    EXPECT_FALSE(Parse({"--direct=yes"}, options, error));
    EXPECT_NE(error.find("--direct takes no value"), std::string::npos) << error;
}

TEST(ParseSendArgs, BenchOptions) {
    SendOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--log", "x.jsonl", "--expect=^OK", "--junit", "r.xml", "--repeat", "1000",
                       "--interval=5", "--stats", "--until-delimiter", "--escapes", "ID?"},
                      options, error))
        << error;
    EXPECT_EQ(options.logPath, "x.jsonl");
    EXPECT_TRUE(options.expectGiven);
    EXPECT_EQ(options.expect, "^OK");
    EXPECT_EQ(options.junitPath, "r.xml");
    EXPECT_EQ(options.repeat, 1000);
    EXPECT_EQ(options.intervalMs, 5);
    // 0 stands for no period given; it can't be confused with a request, since --period 0 is
    // refused below.
    EXPECT_EQ(options.periodMs, 0);
    EXPECT_TRUE(options.stats && options.untilDelimiter && options.escapes);
    EXPECT_EQ(options.commands, (Strings{"ID?"}));
    ASSERT_TRUE(Parse({"--period", "500", "TEMP?"}, options, error)) << error;
    EXPECT_EQ(options.periodMs, 500);
    ASSERT_TRUE(Parse({"--script", "a.vxs"}, options, error)) << error;
    EXPECT_EQ(options.scriptPath, "a.vxs");
    // The first parse left 1000 in this same object, so 1 here is the default put back.
    EXPECT_EQ(options.repeat, 1) << "once unless asked";
    EXPECT_FALSE(options.commandsGiven);

    // Besides bad values, these rows cover options that exclude each other: --period with
    // --interval, and --script with commands or --expect. A count must be plain digits, so 1e3 is
    // refused, and an empty --expect counts as a missing value.
    const std::vector<std::pair<Strings, std::string>> refused = {
        {{"--repeat", "0"}, "--repeat: \"0\" is no count"},
        {{"--repeat", "1e3"}, "--repeat: \"1e3\" is no count"},
        {{"--repeat", "1000000001"}, "--repeat"},
        {{"--interval", "-1"}, "--interval: \"-1\" is no time"},
        {{"--period", "0"}, "--period: \"0\" is no time from 1"},
        {{"--period", "100", "--interval", "5"}, "not both"},
        {{"--expect", "(a"}, "--expect: bad regular expression \"(a\""},
        {{"--expect", ""}, "--expect needs a value"},
        {{"--script", "a.vxs", "ID?"}, "no COMMAND arguments with it"},
        {{"--script", "a.vxs", "--expect", "x"}, "no --expect with it"},
        {{"--stats=yes"}, "--stats takes no value"},
        {{"--log"}, "--log needs a value"},
    };
    for (const auto& [args, reason] : refused) {
        EXPECT_FALSE(Parse(args, options, error)) << args[0];
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

} // namespace
