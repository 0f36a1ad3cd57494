// The port watch's reading of a changed port list: which change concerns the configured port.
#include "serial/PortListChange.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Entries are filled from index 0 and the rest stay empty, which is how Count later finds the end.
// The caller must pass no more names than a PortNameList has entries.
PortNameList Names(std::initializer_list<const char*> names) {
    PortNameList list;
    std::size_t i = 0;
    for (const char* name : names) {
        list[i++] = name;
    }
    return list;
}

struct ChangeCase {
    const char* name;
    PortNameList before;
    PortNameList after;
    bool connected;
    const char* configured;
    PortListChangeKind kind;
    const char* port;
};

// gtest finds this function by argument-dependent lookup and prints the case's name in place of
// its raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Counts up to the first empty entry, so {"COM1", "COM3"} gives 2. The size is tested before the
// entry is read, which keeps a completely filled list from being read past its end.
int Count(const PortNameList& names) {
    int n = 0;
    while (n < static_cast<int>(names.size()) && !names[static_cast<std::size_t>(n)].empty()) {
        ++n;
    }
    return n;
}

using K = PortListChangeKind;
// A loss is expected only when the list got shorter while connected, a return only when it got
// longer while not connected. The port text is filled for a return and stays empty otherwise.
const ChangeCase kCases[] = {
    {"ConnectedPortGone", Names({"COM1", "COM3"}), Names({"COM1"}), true, "COM3",
     K::ConfiguredPortGone, ""},
    {"AnotherPortGone", Names({"COM1", "COM3"}), Names({"COM3"}), true, "COM3", K::Nothing, ""},
    {"GoneWhileNotConnected", Names({"COM1", "COM3"}), Names({"COM1"}), false, "COM3", K::Nothing,
     ""},
    {"ConfiguredPortBack", Names({"COM1"}), Names({"COM1", "COM3"}), false, "COM3",
     K::ConfiguredPortBack, "COM3"},
    {"BackInFront", Names({"COM3"}), Names({"COM1", "COM3"}), false, "COM1", K::ConfiguredPortBack,
     "COM1"},
    // Only the first differing entry counts: COM1 pushed COM3 one place on.
    {"ConfiguredIsNotTheFirstDifference", Names({"COM3"}), Names({"COM1", "COM3"}), false, "COM3",
     K::Nothing, ""},
    {"OtherPortBack", Names({"COM1"}), Names({"COM1", "COM4"}), false, "COM3", K::Nothing, ""},
    {"BackWhileConnected", Names({"COM1"}), Names({"COM1", "COM3"}), true, "COM3", K::Nothing, ""},
    {"SameCount", Names({"COM1"}), Names({"COM3"}), false, "COM3", K::Nothing, ""},
};

class PortListChangeTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(PortListChangeTest, NamesTheChangeOfTheConfiguredPort) {
    const ChangeCase& c = GetParam();
    const PortListChange change = ComparePortLists(Count(c.before), c.before, Count(c.after),
                                                   c.after, c.connected, c.configured);
    EXPECT_EQ(change.kind, c.kind);
    EXPECT_EQ(change.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortListChangeTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                             // gtest builds the test's name from this text, so case names must be
                             // unique and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
