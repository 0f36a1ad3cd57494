/*
 * Checks that a read-only load takes a complete settings file as it stands, and answers a missing
 * or unusable one with the default record and a note while writing nothing. The file tests build
 * their input in a temporary folder, load it once and compare record and note. The last test needs
 * no files: it checks that both paths follow XDG_CONFIG_HOME, which it sets and then puts back.
 */
#include "send/SendSettings.h"

#include "SendTestSupport.h"
#include "TempFolder.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace sendtest;

namespace {

TEST(LoadSettingsReadOnly, AWholeFileIsTakenAsItStands) {
    TempFolder folder;
    const std::string path = folder.file("Vexal.ini");
    ASSERT_TRUE(WriteDefaultSettingsFile(path));
    ASSERT_TRUE(UpdateSettingKey(path, "COM_PORT=", "COM7"));
    ASSERT_TRUE(UpdateSettingKey(path, "DELIMITER=", "STX_ETX"));
    std::string note;
    const SettingsRecord record = LoadSettingsReadOnly(path, note);
    EXPECT_EQ(note, "");
    EXPECT_EQ(record.COM_PORT, "COM7");
    EXPECT_EQ(record.DELIMITER, "STX_ETX");
    // COM_BPS was not updated above, so this also shows that the two updates left the file's other
    // settings in place.
    EXPECT_EQ(record.COM_BPS, "9600");
}

TEST(LoadSettingsReadOnly, MissingOrBrokenGivesTheDefaultsAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        std::string note;
    };
    const auto defaultsWith = [](const char* key, const char* value) {
        return [key, value](const std::string& path) {
            WriteDefaultSettingsFile(path);
            UpdateSettingKey(path, key, value);
        };
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, "not found"},
        {"a folder in its place", [](const std::string& p) { mkdir(p.c_str(), 0700); },
         "not a file"},
        {"no block markers", [](const std::string& p) { WriteBytes(p, "COM_PORT=COM7\n"); },
         "not a settings file"},
        {"too large",
         [](const std::string& p) {
             // The markers are present here, unlike in the case before; with them the file comes
             // to 7 + 20000 + 6 = 20013 bytes.
             WriteBytes(p, ".BEGIN\n" + std::string(20000, 'x') + "\n.END\n");
         },
         "not a settings file"},
        {"a value missing", defaultsWith("COM_BPS=", ""), "a setting is missing or empty"},
        {"an invalid port name", defaultsWith("COM_PORT=", "COM1234"), "is no port name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.file("Vexal.ini");
        c.make(path);
        // Taken after the case is set up and before the load, so a difference can only come from
        // the load. A file created in the missing case would show as a new entry.
        const auto before = FolderSnapshot(folder.str());
        std::string note;
        const SettingsRecord record = LoadSettingsReadOnly(path, note);
        EXPECT_EQ(record, DefaultSettingsRecord());
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
        EXPECT_NE(note.find("using the defaults"), std::string::npos) << note;
        EXPECT_EQ(FolderSnapshot(folder.str()), before);
    }
}

TEST(LoadSettingsReadOnly, PathsFollowTheSettingsFolder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the text getenv points to. Afterwards old is
    // only compared with null.
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
    EXPECT_EQ(WorkingCopyPath(), "/srv/cfg/Vornik/Vexal/Vexal.ini");
    EXPECT_EQ(PortTablePath(), "/srv/cfg/Vornik/Vexal/ports.conf");
    if (old != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
