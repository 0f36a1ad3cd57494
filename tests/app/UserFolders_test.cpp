/*
 * Checks where settings and short-lived runtime files go, how their folders are made, and what is
 * reported when a file cannot be written. Path tests steer the code through environment variables,
 * which belong to the whole process and outlast a test, so each sets or clears those it depends on
 * first. Folder tests work on real modes and owners inside a TempFolder. The runtime folder cases
 * run through one parameterised test that plants an obstacle, asks for the folder, then inspects
 * both the chosen folder and the obstacle.
 */
#include "app/UserFolders.h"

#include "OrdinaryUser.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(SettingsFolderPathTest, UsesXdgConfigHomeThenHomeConfig) {
    // The trailing slash must not be doubled in the result.
    setenv("XDG_CONFIG_HOME", "/srv/cfg/", 1);
    EXPECT_EQ(SettingsFolderPath(), "/srv/cfg/Vornik/Vexal/");
    // A relative XDG_CONFIG_HOME is not to be used (the base directory rules say so).
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    // HOME is fixed before the first fallback is checked and still serves the unset case below.
    setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(SettingsFolderPath(), "/home/tester/.config/Vornik/Vexal/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFolderPath(), "/home/tester/.config/Vornik/Vexal/");
}

// The bytes above 0x7F must come through unchanged. In the literal, the slash ends the last hex
// escape; a hex digit there would be read as part of it.
TEST(SettingsFolderPathTest, KeepsNonLatinFolderNames) {
    setenv("XDG_CONFIG_HOME", "/home/\xE5\xB1\xB1\xE7\x94\xB0/.config", 1);
    EXPECT_EQ(SettingsFolderPath(), "/home/\xE5\xB1\xB1\xE7\x94\xB0/.config/Vornik/Vexal/");
}

TEST(CreateSettingsFolderTest, CreatesBothMissingParents) {
    TempFolder temp;
    const std::string folder = temp.file("cfg/Vornik/Vexal/");
    std::string reason;
    EXPECT_TRUE(CreateSettingsFolder(folder, reason));
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("cfg/Vornik/Vexal")));
    EXPECT_TRUE(CreateSettingsFolder(folder, reason)) << "an existing folder is fine";
    // The folders made are the user's alone.
    for (const char* made : {"cfg", "cfg/Vornik", "cfg/Vornik/Vexal"}) {
        // The whole mode is compared, so a single group or other bit fails the test.
        EXPECT_EQ(std::filesystem::status(temp.file(made)).permissions(),
                  std::filesystem::perms::owner_all)
            << made;
    }
}

TEST(CreateSettingsFolderTest, AnExistingFolderKeepsItsMode) {
    TempFolder temp;
    std::filesystem::create_directories(temp.file("cfg/Vornik"));
    // Set explicitly, since the mode create_directories gives depends on the umask.
    chmod(temp.file("cfg/Vornik").c_str(), 0755);
    std::string reason;
    EXPECT_TRUE(CreateSettingsFolder(temp.file("cfg/Vornik/Vexal/"), reason));
    EXPECT_EQ(std::filesystem::status(temp.file("cfg/Vornik")).permissions(),
              static_cast<std::filesystem::perms>(0755));
    EXPECT_EQ(std::filesystem::status(temp.file("cfg/Vornik/Vexal")).permissions(),
              std::filesystem::perms::owner_all);
}

TEST(CreateSettingsFolderTest, ReportsWhyItCannot) {
    TempFolder temp;
    // A file where the parent folder should be stops the creation even for root, which a read-only
    // folder would not.
    WriteBytes(temp.file("Vornik"), "a file, not a folder");
    std::string reason;
    EXPECT_FALSE(CreateSettingsFolder(temp.file("Vornik/Vexal/"), reason));
    EXPECT_FALSE(reason.empty());
}

TEST(DescribeWriteProblemTest, NamesMissingFolderAndReadOnlyFolder) {
    TempFolder temp;
    EXPECT_NE(DescribeWriteProblem(temp.file("missing/Vexal.ini")).find("does not exist"),
              std::string::npos);
    std::filesystem::create_directory(temp.file("ro"));
    // 0500 lets the owner list and enter the folder but not create a file in it.
    chmod((temp.file("ro")).c_str(), 0500);
    // Root writes anywhere: the read-only folder is the ordinary user's own.
    ASSERT_TRUE(HandToOrdinaryUser(temp.path()));
    EXPECT_TRUE(RunAsOrdinaryUser(
        [&] { return DescribeWriteProblem(temp.file("ro/Vexal.ini")) == "Permission denied"; }));
    // An empty text means the file can be written, though it does not exist yet.
    EXPECT_EQ(DescribeWriteProblem(temp.file("Vexal.ini")), "");
}

// What stands at /tmp/vexal-<uid> before Vexal starts.
enum class Planted { Nothing, OwnPrivateFolder, OtherUsersFolder, FolderOpenToOthers, Link, File };

struct RuntimeFolderCase {
    const char* name;
    bool privateRuntimeDir; // XDG_RUNTIME_DIR names a folder of mode 0755 otherwise
    Planted tmp;
    const char* chosen; // "run", "tmp" or "cache"
};

// GoogleTest finds this by overload and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const RuntimeFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class RuntimeFolderTest : public testing::TestWithParam<RuntimeFolderCase> {};

TEST_P(RuntimeFolderTest, OnlyAFolderOfTheUserWithMode0700IsUsed) {
    const RuntimeFolderCase& c = GetParam();
    namespace fs = std::filesystem;
    if (c.tmp == Planted::OtherUsersFolder && geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user can only be made as root";
    }
    TempFolder temp;
    RuntimeFolderPlaces places;
    places.runtimeDir = temp.file("run");
    // The number is only part of a name here; ownership is checked against geteuid() below.
    places.tmpFolder = temp.file("tmp/vexal-1000");
    // Nothing here makes this folder or its parents, so the "cache" cases also need
    // RuntimeFolderPath to create them.
    places.cacheFolder = temp.file("home/.cache/vexal-1000");
    fs::create_directories(places.runtimeDir);
    chmod(places.runtimeDir.c_str(), c.privateRuntimeDir ? 0700 : 0755);
    fs::create_directories(temp.file("tmp"));
    fs::create_directories(temp.file("elsewhere"));
    // The link's target would itself pass as a private folder, so only a check of the link itself
    // can reject it.
    chmod(temp.file("elsewhere").c_str(), 0700);
    switch (c.tmp) {
    case Planted::Nothing:
        break;
    case Planted::OwnPrivateFolder:
    case Planted::OtherUsersFolder:
    case Planted::FolderOpenToOthers:
        fs::create_directory(places.tmpFolder);
        chmod(places.tmpFolder.c_str(), c.tmp == Planted::FolderOpenToOthers ? 0777 : 0700);
        if (c.tmp == Planted::OtherUsersFolder) {
            // The mode is already 0700, leaving the owner as the only reason to refuse; -1 keeps
            // the group.
            ASSERT_EQ(chown(places.tmpFolder.c_str(), OrdinaryUserId(), -1), 0);
        }
        break;
    case Planted::Link:
        fs::create_directory_symlink(temp.file("elsewhere"), places.tmpFolder);
        break;
    case Planted::File:
        WriteBytes(places.tmpFolder, "");
        break;
    }
    // lstat describes a link itself, not its target. With nothing planted it fails and info stays
    // zeroed, so the comparison at the end leaves that case out.
    const struct stat before = [&] {
        struct stat info {};
        lstat(places.tmpFolder.c_str(), &info);
        return info;
    }();

    const std::string expected = std::string(c.chosen) == "run"   ? places.runtimeDir
                                 : std::string(c.chosen) == "tmp" ? places.tmpFolder
                                                                  : places.cacheFolder;
    EXPECT_EQ(RuntimeFolderPath(places), expected);
    struct stat info {};
    ASSERT_EQ(lstat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so those must be
    // clear too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    if (c.tmp != Planted::Nothing) {
        struct stat after {};
        ASSERT_EQ(lstat(places.tmpFolder.c_str(), &after), 0);
        // st_mode includes the file type, so a link or file replaced by a folder would show as
        // well as a changed mode.
        EXPECT_EQ(after.st_mode, before.st_mode) << "what another user made is left alone";
    }
}

const RuntimeFolderCase kRuntimeFolderCases[] = {
    {"PrivateRuntimeDir", true, Planted::FolderOpenToOthers, "run"},
    {"RuntimeDirOpenToOthersThenNewTmpFolder", false, Planted::Nothing, "tmp"},
    {"OwnPrivateTmpFolder", false, Planted::OwnPrivateFolder, "tmp"},
    {"TmpFolderOfAnotherUser", false, Planted::OtherUsersFolder, "cache"},
    {"TmpFolderOpenToOthers", false, Planted::FolderOpenToOthers, "cache"},
    {"LinkInPlaceOfTheTmpFolder", false, Planted::Link, "cache"},
    {"FileInPlaceOfTheTmpFolder", false, Planted::File, "cache"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeFolderTest, testing::ValuesIn(kRuntimeFolderCases),
                         [](const testing::TestParamInfo<RuntimeFolderCase>& info) {
                             // Used as part of the test name, so each must be unique and hold only
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(RuntimeFolderPlacesTest, CacheHomeThenHomeCache) {
    setenv("XDG_CACHE_HOME", "/srv/cache/", 1);
    const std::string user = std::to_string(geteuid());
    EXPECT_EQ(DefaultRuntimeFolderPlaces().cacheFolder, "/srv/cache/vexal-" + user);
    EXPECT_EQ(DefaultRuntimeFolderPlaces().tmpFolder, "/tmp/vexal-" + user);
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(DefaultRuntimeFolderPlaces().cacheFolder, "/home/tester/.cache/vexal-" + user);
}

} // namespace
