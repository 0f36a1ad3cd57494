/*
 * Checks atomic writes, atomic copies and the removal of stale temporary files by running them on
 * real files and then looking at contents, modes, links, folder listings and error codes. The
 * tests build their files under the fixture's folder, and a full listing afterwards shows whether
 * a temporary file was left behind. Cases that depend on permissions run the write as an ordinary
 * user, and the link cases that need a second owner are skipped unless the test runs as root. A
 * full disk is imitated by a file size limit held for one scope. For the stale file tests, child
 * processes supply a killed writer and a pid that has ended.
 */
#include "settings/AtomicFileWriter.h"

#include "OrdinaryUser.h"
#include "SettingsTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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
    // The explicit length of 3 keeps the zero byte and the b after it; built from the bare
    // literal, the view would stop after the a.
    ASSERT_TRUE(WriteFileAtomically(PathOf("fresh.vxl"), std::string_view("a\0b", 3)));
    EXPECT_EQ(ReadBytes(PathOf("fresh.vxl")), std::string("a\0b", 3));
    // The listing must match exactly, so a leftover temporary file fails it. The names stand in
    // byte order, where a capital V comes before a small f.
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Vexal.ini", "fresh.vxl"}));
}

TEST_F(AtomicFileWriterTest, KeepsThePermissionsOfTheOldFile) {
    const std::string path = MakeFile("Vexal.ini", "old");
    // 0600 is narrower than the 0644 that a new file gets under a umask of 022, so a replacement
    // that took the default mode would be noticed.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// As an ordinary user: root may write any file.
TEST_F(AtomicFileWriterTest, AReadOnlyFileIsNotReplaced) {
    const std::string path = MakeFile("Vexal.ini", "old");
    fs::permissions(path, fs::perms::owner_read);
    ASSERT_TRUE(HandToOrdinaryUser(folder.string()));
    EXPECT_TRUE(RunAsOrdinaryUser([&] {
        // A rename needs write permission on the folder, not on the file it replaces, so the
        // read-only mode protects the file only if the writer checks it itself and reports EACCES.
        const WriteResult result = WriteFileAtomically(path, "new");
        return !result && result.error == EACCES;
    }));
    EXPECT_EQ(ReadBytes(path), "old");
}

TEST_F(AtomicFileWriterTest, WritesThroughAChainOfLinksAndKeepsThem) {
    fs::create_directory(folder / "real");
    const std::string target = MakeFile("real/Vexal.ini", "old");
    fs::create_symlink("real/Vexal.ini", folder / "middle");     // relative to its folder
    fs::create_symlink(folder / "middle", folder / "Vexal.ini"); // absolute
    // A rename onto the name Vexal.ini would replace the link and leave the target old, so the
    // writer has to follow both links down to real/Vexal.ini first.
    ASSERT_TRUE(WriteFileAtomically(PathOf("Vexal.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "Vexal.ini")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "middle")));
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(FolderEntries(folder / "real"), std::vector<std::string>{"Vexal.ini"});
}

TEST_F(AtomicFileWriterTest, ADanglingLinkGetsItsFileCreated) {
    // The target does not exist yet, so the link has to be resolved without relying on an existing
    // file at its end.
    fs::create_symlink("target.ini", folder / "link.ini");
    ASSERT_TRUE(WriteFileAtomically(PathOf("link.ini"), "new"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.ini")));
    EXPECT_EQ(ReadBytes(folder / "target.ini"), "new");
}

// A link in a folder of the given mode, owned by the given users, naming a file elsewhere.
struct SharedFolderLinkCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    // Full chmod mode, with the sticky bit as 01000.
    unsigned folderMode;
    bool folderOfOtherUser; // else the test's own user owns the folder
    bool linkOfOtherUser;
    // Expected outcome: true when the write must reach the link's target, false when it must fail
    // with EACCES.
    bool followed;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const SharedFolderLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SharedFolderLinkTest : public AtomicFileWriterTest,
                             public testing::WithParamInterface<SharedFolderLinkCase> {};

TEST_P(SharedFolderLinkTest, ALinkIsFollowedOnlyWhereTheKernelWouldFollowIt) {
    const SharedFolderLinkCase& c = GetParam();
    uid_t other = 0;
    gid_t otherGroup = 0;
    // Giving a link or folder to another user takes root, and a second user id must exist to give
    // it to.
    if (::geteuid() != 0 || !NobodyIds(other, otherGroup)) {
        GTEST_SKIP() << "links and folders of another user can only be made as root";
    }
    fs::create_directory(folder / "victim");
    const std::string target = MakeFile("victim/anything", "victim's file");
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    const fs::path link = shared / "shared.vxl";
    fs::create_symlink(target, link);
    // lchown changes the link itself, where chown would follow it and change the owner of the
    // target. The -1 leaves the group as it is.
    ASSERT_EQ(::lchown(link.c_str(), c.linkOfOtherUser ? other : ::geteuid(), -1), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOfOtherUser ? other : ::geteuid(), -1), 0);
    // chmod sets the exact bits, which the mode given at creation would not, since the umask is
    // taken off that one.
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);

    // Cleared so that an EACCES left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(WriteFileAtomically(link.string(), "saved").ok, c.followed);
    EXPECT_EQ(ReadBytes(target), c.followed ? "saved" : "victim's file");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    if (!c.followed) {
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(FolderEntries(shared), std::vector<std::string>{"shared.vxl"});
    }
}

// A link is refused only when three things hold together: the folder is sticky, others may write
// to it, and the link belongs to neither the writer nor the folder's owner. The first row meets
// all three. In the third, link and folder share an owner, so it is followed. The last has mode
// 01775, which lacks the write bit for others (0002), so the sticky bit does not matter.
const SharedFolderLinkCase kSharedFolderLinkCases[] = {
    {"OtherUsersLinkInStickyWorldWritableFolder", 01777, false, true, false},
    {"OwnLinkInStickyWorldWritableFolder", 01777, false, false, true},
    {"LinkOfTheFolderOwner", 01777, true, true, true},
    {"OtherUsersLinkInFolderWithoutStickyBit", 0777, false, true, true},
    {"OtherUsersLinkInStickyFolderOthersMayNotWrite", 01775, false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SharedFolderLinkTest, testing::ValuesIn(kSharedFolderLinkCases),
                         [](const testing::TestParamInfo<SharedFolderLinkCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AtomicFileWriterTest, ALinkLoopFails) {
    // Each link names the other, so following a leads to b and back to a without ever reaching a
    // file.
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
    // A regular file standing where a folder is needed, for the first of the three unusable paths;
    // the others are a folder that does not exist and an empty path.
    MakeFile("plain", "x");
    EXPECT_FALSE(WriteFileAtomically(PathOf("plain/Vexal.ini"), "new"));
    EXPECT_FALSE(WriteFileAtomically(PathOf("missing/Vexal.ini"), "new"));
    EXPECT_FALSE(WriteFileAtomically("", "new"));
    EXPECT_EQ(ReadBytes(PathOf("plain")), "x");
}

TEST_F(AtomicFileWriterTest, AFailedWriteKeepsTheOldContent) {
    const std::string path = MakeFile("Vexal.ini", "old content");
    {
        // The limit of 16 is above zero but below the 100 bytes to be written, so the failure
        // comes from the write and not from creating the file.
        const FileSizeLimit diskFull(16);
        EXPECT_FALSE(WriteFileAtomically(path, std::string(100, 'x')));
    }
    EXPECT_EQ(ReadBytes(path), "old content");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Vexal.ini"});
}

// Each failure carries the system's reason in its result, whatever errno holds afterwards.
TEST_F(AtomicFileWriterTest, AFailedWriteCarriesItsCauseInTheResult) {
    MakeFile("plain", "x");
    MakeFile("Vexal.ini", "old");
    fs::create_directory(folder / "folder.ini");
    // A link that names itself, the shortest possible loop.
    fs::create_symlink("loop.ini", folder / "loop.ini");
    struct Case {
        std::string path;
        int error;
    };
    // One path for each cause: a folder in the file's place, a file in the folder's place, no
    // folder, a link loop and an empty path.
    const Case cases[] = {
        {PathOf("folder.ini"), EISDIR},
        {PathOf("plain/Vexal.ini"), ENOTDIR},
        {PathOf("missing/Vexal.ini"), ENOENT},
        {PathOf("loop.ini"), ELOOP},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        const WriteResult result = WriteFileAtomically(c.path, "new");
        errno = 0;
        EXPECT_FALSE(result) << c.path;
        EXPECT_EQ(result.error, c.error) << c.path << ": " << std::strerror(result.error);
    }
    WriteResult full;
    {
        // The limit has to end with this block, because the last write of the test stores 3 bytes,
        // more than the 2 allowed here.
        const FileSizeLimit diskFull(2);
        full = WriteFileAtomically(PathOf("Vexal.ini"), "too large");
    }
    EXPECT_FALSE(full);
    EXPECT_EQ(full.error, EFBIG);
    // The source is what is missing here, so ENOENT shows that a failed read is reported through
    // the same result as a failed write.
    const WriteResult copy = CopyFileAtomically(PathOf("absent.ini"), PathOf("Vexal.ini"));
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.error, ENOENT);
    const WriteResult written = WriteFileAtomically(PathOf("Vexal.ini"), "new");
    EXPECT_TRUE(written);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(ReadBytes(PathOf("Vexal.ini")), "new");
}

TEST_F(AtomicFileWriterTest, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
    const uid_t user = OrdinaryUserId();
    // As an owner, -1 tells chown to change nothing, so without this check the file would silently
    // stay with the test's own user.
    ASSERT_NE(user, static_cast<uid_t>(-1));
    // The folder belongs to this test (root, or the user itself) and is closed for writing; the
    // file inside belongs to the user who saves.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(folder / "locked");
    // The old text has 33 characters and the new one 11, so a write in place that forgot to cut
    // the file would leave a visible tail.
    const std::string path = MakeFile("locked/saved.vxl", "an older and longer configuration");
    ASSERT_EQ(::chown(path.c_str(), user, -1), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Closed last, once the file is inside. With mode 0555 an ordinary user can neither create a
    // temporary file here nor rename one over the old file, which leaves writing in place.
    ASSERT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    EXPECT_TRUE(RunAsOrdinaryUser([&] { return WriteFileAtomically(path, "new content").ok; }));
    EXPECT_EQ(ReadBytes(path), "new content");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A rename would have put a file with another inode number under this name.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderEntries(folder / "locked"), std::vector<std::string>{"saved.vxl"});

    // A write in place that fails is reported as a failure.
    EXPECT_FALSE(RunAsOrdinaryUser([&] {
        // Made inside the callback, so that the limit applies where the write runs. The text has
        // 30 bytes against the 4 allowed.
        const FileSizeLimit diskFull(4);
        return WriteFileAtomically(path, "content too large for the disk").ok;
    }));
    ::chmod((folder / "locked").c_str(), 0755);
}

TEST_F(AtomicFileWriterTest, NewFilesGetTheModeAskedForAndTheirContentIsNeverOpenToOthers) {
    // The umask belongs to the whole process; a fixed value makes the expected 0644 independent of
    // the environment, and the old one is put back after the writes.
    const mode_t saved = ::umask(022);
    ASSERT_TRUE(WriteFileAtomically(PathOf("shared.vxl"), "x"));
    ASSERT_TRUE(WriteFileAtomically(PathOf("ports.conf"), "x", kPrivateFileMode));
    // The source has mode 0644, so the 0600 expected of the copy shows that its mode comes from
    // the argument and not from the source.
    ASSERT_TRUE(CopyFileAtomically(PathOf("shared.vxl"), PathOf("Vexal.ini"), kPrivateFileMode));
    ::umask(saved);
    EXPECT_EQ(fs::status(PathOf("shared.vxl")).permissions(), static_cast<fs::perms>(0644));
    EXPECT_EQ(fs::status(PathOf("ports.conf")).permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(fs::status(PathOf("Vexal.ini")).permissions(), static_cast<fs::perms>(0600));
    // An existing file keeps its own mode whatever a new one would get.
    ASSERT_TRUE(WriteFileAtomically(PathOf("shared.vxl"), "y", kPrivateFileMode));
    EXPECT_EQ(fs::status(PathOf("shared.vxl")).permissions(), static_cast<fs::perms>(0644));
}

// Starts a child that rewrites `path` with large contents without end, waits until one of its
// temporary files is there and kills it with SIGKILL. True when it died with the file left.
bool KillWriterBetweenCreateAndRename(const fs::path& folder, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        // 8 MiB make each write long enough for the parent to catch the temporary file before its
        // rename.
        const std::string bytes(8 << 20, 'x');
        // The child never leaves this loop, so it cannot return into the test runner; the parent's
        // SIGKILL ends it.
        for (;;) {
            WriteFileAtomically(path, bytes);
        }
    }
    // Temporary names carry the writer's pid. The closing dash keeps pid 12 from matching a file
    // of pid 123.
    const std::string prefix = ".vexal-" + std::to_string(child) + "-";
    bool seen = false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is running, so the loop also ends if the
    // child dies before a file is seen.
    while (!seen && ::waitpid(child, &status, WNOHANG) == 0) {
        for (const std::string& name : FolderEntries(folder)) {
            seen = seen || name.starts_with(prefix);
        }
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // The folder is read again because the child may have renamed the file between the sighting
    // and the kill. Only after the wait is the listing final.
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
    // The kill can come too late and leave nothing behind, so up to 50 writers are tried and the
    // first success ends the loop.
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
    // Sorted because the comparison with the folder listing depends on order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderEntries(folder), kept);
    const std::string content = ReadBytes(path);
    // Either text is right, since a writer may have finished some renames before it was killed; a
    // mixture or a shorter run of x would mean that a partial file had reached the name.
    EXPECT_TRUE(content == "old" || content == std::string(8 << 20, 'x')) << "never half-written";
}

// A pid that no process has: a child that has ended and been waited for.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An ended child keeps its pid until it is waited for, so the number is handed out only after
    // the wait.
    return child;
}

TEST_F(AtomicFileWriterTest, ASaveRemovesTheStaleTemporaryFilesOfDeadWritersInItsFolder) {
    fs::create_directory(folder / "configs");
    const std::string stale = ".vexal-" + std::to_string(EndedProcessId()) + "-3-1f.tmp";
    // The parent process is running but is not the writer, so its file must stay because its
    // process is alive, not because it is the writer's own.
    const std::string live = ".vexal-" + std::to_string(::getppid()) + "-0-1.tmp";
    MakeFile("configs/" + stale, "left by a killed save");
    MakeFile("configs/" + live, "a save under way");
    // The same stale name one folder up must survive, which shows that a save cleans only the
    // folder it writes to.
    MakeFile(stale, "another folder");
    // Another user's file in a shared folder is not ours to remove (only root can plant one).
    const std::string othersStale = ".vexal-" + std::to_string(EndedProcessId()) + "-0-2.tmp";
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        MakeFile("configs/" + othersStale, "another user's");
        ASSERT_EQ(::chown(PathOf("configs/" + othersStale).c_str(), OrdinaryUserId(), -1), 0);
    }
    // No cleanup is asked for here; the save itself has to remove the stale file.
    ASSERT_TRUE(WriteFileAtomically(PathOf("configs/saved.vxl"), "saved"));
    std::vector<std::string> kept = {live, "saved.vxl"};
    if (asRoot) {
        kept.push_back(othersStale);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderEntries(folder / "configs"), kept);
    EXPECT_EQ(ReadBytes(PathOf(stale)), "another folder");
}

TEST_F(AtomicFileWriterTest, CopyReplacesTheTargetWholeAndACopyOntoItselfWritesNothing) {
    const std::string working = MakeFile("Vexal.ini", "working copy");
    const std::string target = MakeFile("saved.vxl", "an older and longer configuration");
    ASSERT_TRUE(CopyFileAtomically(working, target));
    EXPECT_EQ(ReadBytes(target), "working copy");

    // The same file by its own name and through a link: it stays, and the copy succeeds.
    fs::create_symlink(working, PathOf("link.vxl"));
    // Equal contents alone would not prove that nothing was written, so the modification time is
    // compared after the four copies below.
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
