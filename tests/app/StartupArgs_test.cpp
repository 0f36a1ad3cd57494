#include "app/StartupArgs.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

struct ParseCase {
    const char* name;
    std::string commandLine;
    std::string file;
};

// Test logs name the case, not its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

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

std::string Rebuild(std::vector<const char*> args) {
    return RebuildCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(RebuildCommandLineTest, QuotesProgramAndSingleArgument) {
    EXPECT_EQ(Rebuild({"/usr/bin/vexal"}), "\"/usr/bin/vexal\"");
    EXPECT_EQ(Rebuild({"/usr/bin/vexal", "/a b.vxl"}), "\"/usr/bin/vexal\" \"/a b.vxl\"");
    EXPECT_EQ(Rebuild({"/usr/bin/vexal", "/a", "b.vxl"}), "\"/usr/bin/vexal\" /a b.vxl");
}

TEST(RebuildCommandLineTest, RoundTripsThroughTheParser) {
    // A file name given as one argument or split by the shell at its spaces names the same file.
    EXPECT_EQ(ParseCommandLineFile(Rebuild({"vexal", "/my dir/x y.vxl"})), "/my dir/x y.vxl");
    EXPECT_EQ(ParseCommandLineFile(Rebuild({"vexal", "/my", "dir/x", "y.vxl"})), "/my dir/x y.vxl");
    EXPECT_EQ(ParseCommandLineFile(Rebuild({"vexal"})), "");
}

} // namespace
