/*
 * Follows a command line from argv to the file to open. ReadStartupArguments picks the action and,
 * for Run, a command line in one string; RebuildCommandLine makes such a string from argv, and
 * ParseCommandLineFile takes the file name back out of it. The pieces are tested alone first, then
 * joined in a round trip, because the quoting on one side must match the reading on the other. The
 * last tests cover the message texts and the exchange log option, which has to come before the
 * file.
 */
#include "app/StartupArgs.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

// One command line as a single string and the file expected from it; an empty file means that none
// was named.
struct ParseCase {
    const char* name;
    std::string commandLine;
    std::string file;
};

// Test logs name the case, not its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// The file is looked for after the quoted program name. Without that name's closing quote, or with
// no quotes at all, the result is empty even though "/x.vxl" follows. A quoted file loses its
// quotes, and an unquoted one runs to the end of the line, spaces included. The last row names a
// path of 5001 characters, the slash and 5000 letters, and it is dropped rather than cut short.
const ParseCase kParseCases[] = {
    {"Empty", "", ""},
    {"ProgramAlone", "\"/usr/bin/vexal\"", ""},
    {"ProgramWithTrailingSpace", "\"/usr/bin/vexal\" ", ""},
    {"QuotedFileWithSpace", "\"/usr/bin/vexal\" \"/home/u/my file.vxl\"", "/home/u/my file.vxl"},
    {"UnquotedFileTakenToTheEnd", "\"/usr/bin/vexal\" /home/u/my file.vxl", "/home/u/my file.vxl"},
    {"LoneQuoteIsEmpty", "\"/usr/bin/vexal\" \"", ""},
    {"NoClosingQuote", "\"/usr/bin/vexal /x.vxl", ""},
    {"NoQuotesAtAll", "vexal /x.vxl", ""},
    {"TooLongForAPath", "\"p\" \"/" + std::string(5000, 'a') + "\"", ""},
};

class ParseCommandLineFileTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineFileTest, FindsTheNamedFile) {
    EXPECT_EQ(ParseCommandLineFile(GetParam().commandLine), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineFileTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             return std::string(info.param.name);
                         });

// The vector has no null pointer after its last entry, unlike the argv that main receives, so
// reading has to stop at the count passed in.
std::string Rebuild(std::vector<const char*> args) {
    return RebuildCommandLine(static_cast<int>(args.size()), args.data());
}

// One argument after the program is put in quotes, but several are joined bare with single spaces.
// So {"/a b.vxl"} gives a quoted name and {"/a", "b.vxl"} an unquoted one, and the parser reads
// both as "/a b.vxl".
TEST(RebuildCommandLineTest, QuotesProgramAndSingleArgument) {
    EXPECT_EQ(Rebuild({"/usr/bin/vexal"}), "\"/usr/bin/vexal\"");
    EXPECT_EQ(Rebuild({"/usr/bin/vexal", "/a b.vxl"}), "\"/usr/bin/vexal\" \"/a b.vxl\"");
    EXPECT_EQ(Rebuild({"/usr/bin/vexal", "/a", "b.vxl"}), "\"/usr/bin/vexal\" /a b.vxl");
}

// Arguments as the shell would hand them over, and the file name that must come out after
// rebuilding and parsing.
struct RoundTripCase {
    const char* name;
    std::vector<const char*> argv;
    std::string file;
};

// Whatever the arguments, the parser finds the file they name: one argument as it stands,
// several joined with single spaces (a name the shell split at its spaces).
const RoundTripCase kRoundTripCases[] = {
    {"NoFile", {"vexal"}, ""},
    {"OneArgument", {"vexal", "/my dir/x y.vxl"}, "/my dir/x y.vxl"},
    {"SplitAtSpaces", {"vexal", "/my", "dir/x", "y.vxl"}, "/my dir/x y.vxl"},
    {"SplitFirstStartsWithQuote", {"vexal", "\"my", "setup.vxl"}, "\"my setup.vxl"},
    {"OneArgumentStartingWithQuote", {"vexal", "\"my setup.vxl"}, "\"my setup.vxl"},
    {"SplitLastEndsWithQuote", {"vexal", "my", "setup.vxl\""}, "my setup.vxl\""},
    {"QuoteInside", {"vexal", "a\"b", "c.vxl"}, "a\"b c.vxl"},
    {"QuoteInProgramPath", {"/opt/a\"b/vexal", "x.vxl"}, "x.vxl"},
    {"QuoteInProgramPathSplitFile", {"/opt/a\"b/vexal", "my", "x.vxl"}, "my x.vxl"},
};

// Test logs name the case.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// The rows with quote characters are the hard ones, since the rebuilt line uses the same character
// to mark where a name ends. For {"vexal", "my", "setup.vxl\""} the last quote belongs to the name
// and must survive, and a quote inside the program path must not shift the place where the file
// starts. The rebuilt line is added to the failure message because the arguments alone don't show
// how it was quoted.
TEST_P(RoundTripTest, TheParserFindsTheFileTheArgumentsName) {
    const RoundTripCase& c = GetParam();
    EXPECT_EQ(ParseCommandLineFile(Rebuild(c.argv)), c.file) << Rebuild(c.argv);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripTest, testing::ValuesIn(kRoundTripCases),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.name);
                         });

// Arguments and the three results they must give. A field that doesn't belong to the action is
// expected to be empty, not ignored.
struct ArgumentsCase {
    const char* name;
    std::vector<const char*> argv;
    StartupAction action;
    std::string commandLine; // for Run
    std::string option;      // for RefuseOption
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
    *os << c.name;
}

// The first argument after the program decides. If it starts with a dash it has to be exactly a
// known option: "--vers", "--help=all" and a lone "-" are refused. After "--" the next argument is
// a file whatever it looks like, so "--", "--help" gives the quoted file "--help". With "--" alone
// the line is the same as with no arguments.
const ArgumentsCase kArgumentsCases[] = {
    {"NoArguments", {"vexal"}, StartupAction::Run, "\"vexal\"", ""},
    {"FileArgument", {"vexal", "a.vxl"}, StartupAction::Run, "\"vexal\" \"a.vxl\"", ""},
    {"SplitFileArgument", {"vexal", "my", "a.vxl"}, StartupAction::Run, "\"vexal\" my a.vxl", ""},
    {"LongHelp", {"vexal", "--help"}, StartupAction::ShowHelp, "", ""},
    {"ShortHelp", {"vexal", "-h"}, StartupAction::ShowHelp, "", ""},
    {"HelpWithMore", {"vexal", "--help", "a.vxl"}, StartupAction::ShowHelp, "", ""},
    {"Version", {"vexal", "--version"}, StartupAction::ShowVersion, "", ""},
    {"UnknownLong", {"vexal", "--foo"}, StartupAction::RefuseOption, "", "--foo"},
    {"UnknownShort", {"vexal", "-x", "a.vxl"}, StartupAction::RefuseOption, "", "-x"},
    {"NoAbbreviation", {"vexal", "--vers"}, StartupAction::RefuseOption, "", "--vers"},
    {"NoValue", {"vexal", "--help=all"}, StartupAction::RefuseOption, "", "--help=all"},
    {"LoneDash", {"vexal", "-"}, StartupAction::RefuseOption, "", "-"},
    {"DashFileAsPath", {"vexal", "./-a.vxl"}, StartupAction::Run, "\"vexal\" \"./-a.vxl\"", ""},
    {"DashFileAfterEnd", {"vexal", "--", "-a.vxl"}, StartupAction::Run, "\"vexal\" \"-a.vxl\"", ""},
    {"OptionNameAfterEnd",
     {"vexal", "--", "--help"},
     StartupAction::Run,
     "\"vexal\" \"--help\"",
     ""},
    {"EndAlone", {"vexal", "--"}, StartupAction::Run, "\"vexal\"", ""},
    // Only the first argument is an option: the rest belongs to the file named first.
    {"OptionAfterFile",
     {"vexal", "a.vxl", "--help"},
     StartupAction::Run,
     "\"vexal\" a.vxl --help",
     ""},
};

class ReadStartupArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

// All three fields are compared in every case, so a refused option that still left a command line
// behind would fail.
TEST_P(ReadStartupArgumentsTest, ChoosesTheAction) {
    const ArgumentsCase& c = GetParam();
    const StartupArguments result =
        ReadStartupArguments(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(result.action, c.action);
    EXPECT_EQ(result.commandLine, c.commandLine);
    EXPECT_EQ(result.option, c.option);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadStartupArgumentsTest, testing::ValuesIn(kArgumentsCases),
                         [](const testing::TestParamInfo<ArgumentsCase>& info) {
                             return std::string(info.param.name);
                         });

// Joins the two halves for a name that starts with a dash and holds a space: "--" must be gone
// from the line, and the rest must come back whole.
TEST(ReadStartupArgumentsTest, DashFileAfterEndReachesTheParser) {
    const std::vector<const char*> argv{"vexal", "--", "-my file.vxl"};
    EXPECT_EQ(ParseCommandLineFile(ReadStartupArguments(3, argv.data()).commandLine),
              "-my file.vxl");
}

// The first line feed found has to be the last character, which proves both that the text ends its
// line and that it has no second one.
TEST(StartupTextsTest, RefusedOptionIsOneLineNamingIt) {
    const std::string text = RefusedOptionText("--foo");
    EXPECT_NE(text.find("'--foo'"), std::string::npos);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

// Uses its own case type because the log path matters here instead of the refused option. The log
// option is taken off first, then the usual rules apply to what is left: {"--exchange-log", "x",
// "my", "a.vxl"} leaves "my" and "a.vxl", joined bare as a split name.
TEST(ReadStartupArgumentsTest, ExchangeLogComesFirstAndTheFileRulesHoldAfterIt) {
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        StartupAction action;
        std::string commandLine;
        std::string logPath;
    };
    // Both spellings, with a space and with "=", give the same kind of result. A path already read
    // stays in the result when a later option is refused. Once a file has come first,
    // "--exchange-log" is only more of that file's name, and the log path stays empty.
    const std::vector<Case> cases = {
        {"LogAlone",
         {"vexal", "--exchange-log", "x.jsonl"},
         StartupAction::Run,
         "\"vexal\"",
         "x.jsonl"},
        {"LogWithEquals",
         {"vexal", "--exchange-log=/a b/x"},
         StartupAction::Run,
         "\"vexal\"",
         "/a b/x"},
        {"LogAndFile",
         {"vexal", "--exchange-log", "x", "a.vxl"},
         StartupAction::Run,
         "\"vexal\" \"a.vxl\"",
         "x"},
        {"LogAndDashFile",
         {"vexal", "--exchange-log", "x", "--", "-a.vxl"},
         StartupAction::Run,
         "\"vexal\" \"-a.vxl\"",
         "x"},
        {"LogAndSplitFile",
         {"vexal", "--exchange-log", "x", "my", "a.vxl"},
         StartupAction::Run,
         "\"vexal\" my a.vxl",
         "x"},
        {"LogThenUnknown",
         {"vexal", "--exchange-log", "x", "--foo"},
         StartupAction::RefuseOption,
         "",
         "x"},
        {"LogAfterTheFileIsPartOfIt",
         {"vexal", "a.vxl", "--exchange-log", "x"},
         StartupAction::Run,
         "\"vexal\" a.vxl --exchange-log x",
         ""},
        {"LogWithoutFile", {"vexal", "--exchange-log"}, StartupAction::RefuseOption, "", ""},
        {"LogEmpty", {"vexal", "--exchange-log="}, StartupAction::RefuseOption, "", ""},
    };
    for (const Case& c : cases) {
        // The cases share one test, so the trace is what puts the case's name into a failure
        // message.
        SCOPED_TRACE(c.name);
        const StartupArguments result =
            ReadStartupArguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(result.action, c.action);
        EXPECT_EQ(result.commandLine, c.commandLine);
        EXPECT_EQ(result.exchangeLogPath, c.logPath);
    }
    // A missing log file has its own message, checked whole down to the line feed.
    const std::vector<const char*> bare{"vexal", "--exchange-log"};
    EXPECT_EQ(ReadStartupArguments(2, bare.data()).error,
              "vexal: --exchange-log needs a file (see vexal --help)\n");
    EXPECT_NE(UsageText().find("vexal --exchange-log FILE [FILE.vxl]"), std::string::npos);
}

} // namespace
