// devsim --write-settings, which run.sh uses for the demo's settings file.
#include "SerialTestSupport.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// The path is quoted here but settings goes to the shell as it is, so several keys can be passed
// and the caller quotes a value with spaces: COM_PORT=COM20 'MEM1=ECHO hello' becomes two
// arguments. Returns the exit code, or -1 if there was no normal exit.
int WriteSettings(const std::string& path, const std::string& settings) {
    const std::string command =
        DevsimProcess::program() + " --write-settings '" + path + "' " + settings + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes the key without its equals sign, which is added here.
std::string Value(const std::string& path, const std::string& key) {
    std::string value;
    ReadSettingValue(path, key + "=", value);
    return value;
}

TEST(DevsimSettings, NewFileHasTheDefaultsAndTheKeysGiven) {
    TempFolder folder;
    const std::string path = folder.file("Vexal.ini");
    ASSERT_EQ(WriteSettings(path, "COM_PORT=COM20 'MEM1=ECHO hello'"), 0);
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(path, diff), 0) << "a complete settings file";
    EXPECT_EQ(Value(path, "COM_PORT"), "COM20");
    EXPECT_EQ(Value(path, "MEM1"), "ECHO hello");
    EXPECT_EQ(Value(path, "MEM2"), "function-3");
}

TEST(DevsimSettings, ExistingFileKeepsAllButTheKeysGiven) {
    TempFolder folder;
    const std::string path = folder.file("Vexal.ini");
    ASSERT_EQ(WriteSettings(path, "MEM1=mine COM_BPS=4800"), 0);
    // The second run names only COM_PORT. The values from the first run must survive it, so a file
    // rebuilt from the defaults would fail the checks below.
    ASSERT_EQ(WriteSettings(path, "COM_PORT=COM20"), 0);
    EXPECT_EQ(Value(path, "COM_PORT"), "COM20");
    EXPECT_EQ(Value(path, "MEM1"), "mine");
    EXPECT_EQ(Value(path, "COM_BPS"), "4800");
}

TEST(DevsimSettings, UnknownKeyOrUnwritableFileFails) {
    TempFolder folder;
    const std::string path = folder.file("Vexal.ini");
    EXPECT_EQ(WriteSettings(path, "NO_SUCH_KEY=1"), 2);
    // The folder named missing is never created, so the file cannot be made there.
    EXPECT_EQ(WriteSettings(folder.file("missing/Vexal.ini"), "COM_PORT=COM20"), 2);
}

} // namespace
