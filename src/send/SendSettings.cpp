#include "send/SendSettings.h"

#include "serial/PortSession.h"
#include "settings/SettingsFolder.h"
#include "settings/SettingsStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFileInvalid = 2;      // CheckSettingsFile: too large, or no ".BEGIN" / ".END" line
constexpr int kRecordIncomplete = 2; // LoadSettingsRecord: a key failed

std::string InSettingsFolder(const char* name) {
    const std::string folder = SettingsFolderPath();
    return folder.empty() ? std::string() : folder + name;
}

// Why the file cannot be read, or empty when it can. Checked before the store reads it, so a
// file that cannot be opened never makes the store print its diagnostic on standard output.
std::string ReadProblem(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? "not found" : std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a file";
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    close(fd);
    return {};
}

} // namespace

std::string WorkingCopyPath() {
    return InSettingsFolder("Vexal.ini");
}

std::string PortTablePath() {
    return InSettingsFolder("ports.conf");
}

SettingsRecord LoadSettingsReadOnly(const std::string& path, std::string& note) {
    note.clear();
    const SettingsRecord defaults = DefaultSettingsRecord();
    if (path.empty()) {
        note = "no settings folder (neither XDG_CONFIG_HOME nor HOME is set): using the defaults";
        return defaults;
    }
    const std::string problem = ReadProblem(path);
    if (!problem.empty()) {
        note = path + ": " + problem + ": using the defaults";
        return defaults;
    }
    SettingsFileDiff diff;
    if (CheckSettingsFile(path, diff) == kFileInvalid) {
        note = path + ": not a settings file (too large, or no .BEGIN/.END): using the defaults";
        return defaults;
    }
    SettingsRecord record = defaults;
    if (LoadSettingsRecord(path, record) == kRecordIncomplete) {
        note = path + ": a setting is missing or empty: using the defaults";
        return defaults;
    }
    if (!IsValidPortName(record.COM_PORT)) {
        note = path + ": COM_PORT \"" + record.COM_PORT + "\" is no port name: using the defaults";
        return defaults;
    }
    return record;
}
