#include "app/UserFolders.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(SettingsFolderPathTest, UsesXdgConfigHomeThenHomeConfig) {
    setenv("XDG_CONFIG_HOME", "/srv/cfg/", 1);
    EXPECT_EQ(SettingsFolderPath(), "/srv/cfg/Vornik/Vexal/");
    // A relative XDG_CONFIG_HOME is not to be used (the base directory rules say so).
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(SettingsFolderPath(), "/home/tester/.config/Vornik/Vexal/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFolderPath(), "/home/tester/.config/Vornik/Vexal/");
}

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
}

TEST(CreateSettingsFolderTest, ReportsWhyItCannot) {
    TempFolder temp;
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
    chmod((temp.file("ro")).c_str(), 0500);
    if (geteuid() != 0) { // root writes anywhere
        EXPECT_EQ(DescribeWriteProblem(temp.file("ro/Vexal.ini")), "Permission denied");
    }
    EXPECT_EQ(DescribeWriteProblem(temp.file("Vexal.ini")), "");
}

TEST(LockFolderPathTest, PrefersRuntimeDirElsePrivateTmpFolder) {
    TempFolder temp;
    setenv("XDG_RUNTIME_DIR", temp.str().c_str(), 1);
    EXPECT_EQ(LockFolderPath(), temp.str());
    unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = LockFolderPath();
    ASSERT_FALSE(folder.empty());
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
}

} // namespace
