// The port table file: what counts as an entry, the lowest free number, and the edits devsim
// and discovery make under the table's lock.
#include "OrdinaryUser.h"
#include "SerialTestSupport.h"
#include "serial/posix/PortTable.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(PortTableLine, EntriesAndLinesThatAreKeptAsTheyStand) {
    struct Case {
        const char* line;
        bool entry;
        const char* name;
        const char* path;
    };
    // An entry is COM with one or two digits whose value is not 0, an equals sign and a path that
    // is not empty. Blanks around both parts and a trailing CR are dropped. The first equals sign
    // divides the line, so later ones belong to the path, and COM02 keeps its spelling.
    const Case cases[] = {
        {"COM3=/dev/serial/by-id/usb-FTDI-if00", true, "COM3", "/dev/serial/by-id/usb-FTDI-if00"},
        {"  COM20 = /tmp/ttyV0  ", true, "COM20", "/tmp/ttyV0"},
        {"COM99=/dev/ttyS4\r", true, "COM99", "/dev/ttyS4"},
        {"COM02=/dev/ttyS2", true, "COM02", "/dev/ttyS2"},
        {"COM 8=/dev/ttyS8", false, "", ""},
        {"COMA=/dev/ttyS4", false, "", ""},
        {"COM8x=/dev/ttyS8", false, "", ""},
        {"COM0=/dev/ttyS0", false, "", ""},
        {"COM00=/dev/ttyS0", false, "", ""},
        {"COM=/dev/ttyS0", false, "", ""},
        {"COM7=/path/with=equals", true, "COM7", "/path/with=equals"},
        {"# COM1=/dev/ttyS0", false, "", ""},
        {"", false, "", ""},
        {"COM100=/dev/null", false, "", ""},
        {"NONE=/dev/null", false, "", ""},
        {"com1=/dev/null", false, "", ""},
        {"COM1=", false, "", ""},
        {"COM1 /dev/null", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string name;
        std::string path;
        EXPECT_EQ(ParsePortTableLine(c.line, name, path), c.entry) << c.line;
        // The outputs are compared for entries alone; what a rejected line leaves in them is not
        // part of the contract tested here.
        if (c.entry) {
            EXPECT_EQ(name, c.name) << c.line;
            EXPECT_EQ(path, c.path) << c.line;
        }
    }
}

TEST(PortTable, FormatGivesBackEveryLine) {
    // Comments, garbage, the blank line and the two malformed entries must come back unchanged and
    // in order, since an edit rewrites the file from the parsed table and would otherwise lose
    // what a user typed.
    const std::string text = "# ports\ngarbage\nCOM2=/dev/ttyUSB0\n\nCOM100=/x\nCOM 8=/y\n";
    EXPECT_EQ(FormatPortTable(ParsePortTable(text)), text);
}

TEST(PortTable, LowestFreeNumberFillsGaps) {
    EXPECT_EQ(LowestFreePortNumber(ParsePortTable("")), 1);
    EXPECT_EQ(LowestFreePortNumber(ParsePortTable("COM1=/a\nCOM3=/b\n")), 2);
    EXPECT_EQ(LowestFreePortNumber(ParsePortTable("COM1=/a\nCOM02=/b\nCOMX=/c\n")), 3)
        << "COM02 holds number 2; a lettered name holds none";
    EXPECT_EQ(LowestFreePortNumber(ParsePortTable("#COM1=/a\nCOM1 /b\n")), 1)
        << "comments and broken lines hold nothing";
    std::string full;
    for (int n = 1; n <= 99; ++n) {
        full += "COM" + std::to_string(n) + "=/dev/x" + std::to_string(n) + "\n";
    }
    // Numbers end at 99, so a table holding all of them yields 0, which is no port number and
    // means that none is free.
    EXPECT_EQ(LowestFreePortNumber(ParsePortTable(full)), 0);
}

TEST(PortTable, AddAndRemoveKeepTheOtherLines) {
    TempFolder folder;
    const std::string path = folder.file("ports.conf");
    WriteBytes(path, "# mine\nCOM1=/dev/ttyS0\nbroken line\n");
    // The number 0 asks for the lowest free one, here 2 because COM1 is taken. Any other number is
    // a request for exactly that port, and an empty name comes back if it is already held.
    EXPECT_EQ(AddPortTableEntry(path, 0, "/tmp/ttyV0"), "COM2");
    EXPECT_EQ(AddPortTableEntry(path, 2, "/tmp/ttyV1"), "") << "COM2 is taken";
    EXPECT_EQ(AddPortTableEntry(path, 30, "/tmp/ttyV1"), "COM30");
    std::string found;
    EXPECT_TRUE(LookUpPortPath(path, "COM30", found));
    EXPECT_EQ(found, "/tmp/ttyV1");
    EXPECT_FALSE(LookUpPortPath(path, "COM4", found));
    EXPECT_TRUE(RemovePortTableEntry(path, "COM2", "/tmp/ttyV0"));
    EXPECT_EQ(ReadBytes(path), "# mine\nCOM1=/dev/ttyS0\nbroken line\nCOM30=/tmp/ttyV1\n");
}

TEST(PortTable, EveryWriterComparesNumbersNotSpellings) {
    TempFolder folder;
    const std::string path = folder.file("ports.conf");
    const std::string text = "COM05=/tmp/ttyHand\nCOM7=/tmp/ttyV7\n";
    WriteBytes(path, text);
    EXPECT_EQ(AddPortTableEntry(path, 5, "/tmp/ttyV5"), "") << "COM05 holds number 5";
    PortTable table;
    // The device gets 1, the lowest number not held; 5 and 7 are taken by COM05 and COM7.
    EXPECT_TRUE(AssignPortNumbers(path, {"/dev/ttyUSB0"}, table));
    EXPECT_EQ(FindPortByPath(table, "/dev/ttyUSB0")->name, "COM1");
    std::string found;
    EXPECT_TRUE(LookUpPortPath(path, "COM5", found));
    EXPECT_EQ(found, "/tmp/ttyHand");
    // COM07 removes the line spelled COM7 because both mean 7. The path is passed as well and
    // matches the one in the entry.
    EXPECT_TRUE(RemovePortTableEntry(path, "COM07", "/tmp/ttyV7"));
    EXPECT_EQ(ReadBytes(path), "COM05=/tmp/ttyHand\nCOM1=/dev/ttyUSB0\n");
}

TEST(PortTable, ANewTableExplainsItself) {
    TempFolder folder;
    const std::string path = folder.file("ports.conf");
    EXPECT_EQ(AddPortTableEntry(path, 0, "/tmp/ttyV0"), "COM1");
    const std::string text = ReadBytes(path);
    EXPECT_EQ(text.front(), '#');
    // The line break in front of the searched text proves that the entry stands on a line of its
    // own after the opening comment.
    EXPECT_NE(text.find("\nCOM1=/tmp/ttyV0\n"), std::string::npos);
}

TEST(PortTable, AnUnwritableTableStillNumbersThisScan) {
    TempFolder folder;
    EXPECT_EQ(AddPortTableEntry(folder.file("missing/ports.conf"), 0, "/tmp/x"), "");
    PortTable table;
    // The folder does not exist, so the table cannot be saved and the call returns false. The
    // table passed in is filled all the same, so callers must not take false to mean that there
    // are no numbers.
    EXPECT_FALSE(AssignPortNumbers(folder.file("missing/ports.conf"), {"/dev/ttyUSB0"}, table));
    ASSERT_NE(FindPortByPath(table, "/dev/ttyUSB0"), nullptr)
        << "the numbers still hold for this scan";
    EXPECT_EQ(FindPortByPath(table, "/dev/ttyUSB0")->name, "COM1");
}

TEST(PortTable, ATableThatCannotBeReadIsNeverReplaced) {
    TempFolder folder;
    chmod(folder.path().c_str(), 0777); // the folder stays writable: only the read fails
    const std::string path = folder.file("ports.conf");
    const std::string text = "# mine\nCOM1=/dev/serial/by-id/usb-FTDI-if00\nCOM7=/tmp/ttyV7\n";
    WriteBytes(path, text);
    chmod(path.c_str(), 0222); // writable by everyone, readable by nobody but root

    // Root reads files regardless of their mode, so the calls have to run as an ordinary user to
    // fail. Because the folder is writable, a writer that took the unreadable file for an empty
    // table could replace it and lose its lines.
    EXPECT_TRUE(RunAsOrdinaryUser([&] {
        PortTable table;
        return !AssignPortNumbers(path, {"/dev/ttyUSB0"}, table);
    }));
    EXPECT_TRUE(RunAsOrdinaryUser([&] { return AddPortTableEntry(path, 0, "/tmp/x").empty(); }));
    // Read permission is restored so that the comparison below can read the file even when the
    // tests do not run as root.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadBytes(path), text);
}

TEST(PortTable, ConcurrentAddsLoseNoLine) {
    TempFolder folder;
    const std::string path = folder.file("ports.conf");
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        // All eight threads ask for the lowest free number at once. Reading, choosing and writing
        // have to happen under one lock; otherwise two threads could pick the same number and the
        // later write would drop the other's line. The index is captured by value because the loop
        // moves on while the threads run.
        writers.emplace_back(
            [&path, i] { AddPortTableEntry(path, 0, "/tmp/v" + std::to_string(i)); });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    PortTable table;
    ASSERT_TRUE(ReadPortTable(path, table));
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(FindPortByPath(table, "/tmp/v" + std::to_string(i)), nullptr) << i;
    }
    // Eight adds without a gap or a double fill 1 to 8, so 9 is the next free number.
    EXPECT_EQ(LowestFreePortNumber(table), 9);
}

TEST(PortTable, WithoutAPathTheTableLivesInMemory) {
    PortTable table;
    EXPECT_TRUE(AssignPortNumbers("", {"/dev/ttyUSB7"}, table));
    std::string found;
    // The lookup is a separate call that is not given the table above, so the assignment must have
    // been kept inside the process. It outlives this test, and another test without a path in the
    // same run would find COM1 taken.
    EXPECT_TRUE(LookUpPortPath("", "COM1", found));
    EXPECT_EQ(found, "/dev/ttyUSB7");
}
