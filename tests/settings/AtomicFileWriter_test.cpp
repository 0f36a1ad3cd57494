#include "settings/AtomicFileWriter.h"

#include "SettingsTestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class AtomicFileWriterTest : public SettingsFileTest {};

TEST_F(AtomicFileWriterTest, ReplacesTheContentAndLeavesNoTemporaryFile) {
    const std::string path = MakeFile("Vexal.ini", "old content that is longer");
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new");
    ASSERT_TRUE(WriteFileAtomically(PathOf("fresh.vxl"), std::string_view("a\0b", 3)));
    EXPECT_EQ(ReadBytes(PathOf("fresh.vxl")), std::string("a\0b", 3));
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Vexal.ini", "fresh.vxl"}));
}

TEST_F(AtomicFileWriterTest, KeepsThePermissionsOfTheOldFile) {
    const std::string path = MakeFile("Vexal.ini", "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFileWriterTest, AReadOnlyFileIsNotReplaced) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    const std::string path = MakeFile("Vexal.ini", "old");
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadBytes(path), "old");
}

TEST_F(AtomicFileWriterTest, WritesThroughAChainOfLinksAndKeepsThem) {
    fs::create_directory(folder / "real");
    const std::string target = MakeFile("real/Vexal.ini", "old");
    fs::create_symlink("real/Vexal.ini", folder / "middle");     // relative to its folder
    fs::create_symlink(folder / "middle", folder / "Vexal.ini"); // absolute
    ASSERT_TRUE(WriteFileAtomically(PathOf("Vexal.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "Vexal.ini")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "middle")));
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(FolderEntries(folder / "real"), std::vector<std::string>{"Vexal.ini"});
}

TEST_F(AtomicFileWriterTest, ADanglingLinkGetsItsFileCreated) {
    fs::create_symlink("target.ini", folder / "link.ini");
    ASSERT_TRUE(WriteFileAtomically(PathOf("link.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.ini")));
    EXPECT_EQ(ReadBytes(folder / "target.ini"), "new");
}

TEST_F(AtomicFileWriterTest, ALinkLoopFails) {
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    EXPECT_FALSE(WriteFileAtomically(PathOf("a"), "new"));
}

TEST_F(AtomicFileWriterTest, ADirectoryInPlaceOfTheFileIsLeftAlone) {
    fs::create_directory(folder / "Vexal.ini");
    EXPECT_FALSE(WriteFileAtomically(PathOf("Vexal.ini"), "new"));
    EXPECT_TRUE(fs::is_directory(folder / "Vexal.ini"));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Vexal.ini"});
}

TEST_F(AtomicFileWriterTest, AMissingOrUnusableFolderFails) {
    MakeFile("plain", "x");
    EXPECT_FALSE(WriteFileAtomically(PathOf("plain/Vexal.ini"), "new"));
    EXPECT_FALSE(WriteFileAtomically(PathOf("missing/Vexal.ini"), "new"));
    EXPECT_FALSE(WriteFileAtomically("", "new"));
    EXPECT_EQ(ReadBytes(PathOf("plain")), "x");
}

TEST_F(AtomicFileWriterTest, AFailedWriteKeepsTheOldContent) {
    const std::string path = MakeFile("Vexal.ini", "old content");
    {
        const FileSizeLimit diskFull(16);
        EXPECT_FALSE(WriteFileAtomically(path, std::string(100, 'x')));
    }
    EXPECT_EQ(ReadBytes(path), "old content");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Vexal.ini"});
}

// Starts a child that rewrites `path` with large contents without end, waits until one of its
// temporary files is there and kills it with SIGKILL. True when it died with the file left.
bool KillWriterBetweenCreateAndRename(const fs::path& folder, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string bytes(8 << 20, 'x');
        for (;;) {
            WriteFileAtomically(path, bytes);
        }
    }
    const std::string prefix = ".vexal-" + std::to_string(child) + "-";
    bool seen = false;
    int status = 0;
    while (!seen && ::waitpid(child, &status, WNOHANG) == 0) {
        for (const std::string& name : FolderEntries(folder)) {
            seen = seen || name.starts_with(prefix);
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    for (const std::string& name : FolderEntries(folder)) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false; // renamed just before the kill; the caller tries again
}

TEST_F(AtomicFileWriterTest, StaleTemporaryFilesOfKilledWritersAreRemoved) {
    const std::string path = MakeFile("Vexal.ini", "old");
    bool left = false;
    for (int attempt = 0; attempt < 50 && !left; ++attempt) {
        left = KillWriterBetweenCreateAndRename(folder, path);
    }
    ASSERT_TRUE(left) << "no writer was killed between creating its file and the rename";
    // Our own running process's file and files of other names stay.
    const std::string live = ".vexal-" + std::to_string(::getpid()) + "-0-1.tmp";
    MakeFile(live, "mine");
    MakeFile(".vexal-notes.tmp", "not ours");
    EXPECT_GE(RemoveStaleTemporaryFiles(folder.string()), 1);
    std::vector<std::string> kept = {".vexal-notes.tmp", live, "Vexal.ini"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderEntries(folder), kept);
    const std::string content = ReadBytes(path);
    EXPECT_TRUE(content == "old" || content == std::string(8 << 20, 'x')) << "never half-written";
}

TEST_F(AtomicFileWriterTest, CopyReplacesTheTargetWholeAndACopyOntoItselfWritesNothing) {
    const std::string working = MakeFile("Vexal.ini", "working copy");
    const std::string target = MakeFile("saved.vxl", "an older and longer configuration");
    ASSERT_TRUE(CopyFileAtomically(working, target));
    EXPECT_EQ(ReadBytes(target), "working copy");

    // The same file by its own name and through a link: it stays, and the copy succeeds.
    fs::create_symlink(working, PathOf("link.vxl"));
    const auto written = fs::last_write_time(working);
    for (const std::string& self : {working, PathOf("link.vxl")}) {
        SCOPED_TRACE(self);
        ASSERT_TRUE(CopyFileAtomically(working, self));
        ASSERT_TRUE(CopyFileAtomically(self, working));
        EXPECT_EQ(ReadBytes(working), "working copy");
    }
    EXPECT_EQ(fs::last_write_time(working), written);
    EXPECT_TRUE(fs::is_symlink(PathOf("link.vxl")));

    // A source that cannot be read leaves the target alone.
    EXPECT_FALSE(CopyFileAtomically(PathOf("missing.ini"), target));
    EXPECT_EQ(ReadBytes(target), "working copy");
}

} // namespace
