#include "app/ConfigFileLoad.h"

#include "app/StartupFiles.h"
#include "serial/PortSession.h"
#include "settings/AtomicFileWriter.h"
#include "settings/FileBytes.h"
#include "settings/SettingsStore.h"

#include <filesystem>
#include <system_error>

namespace {

// The working copy as it stood before a load, to put back when the new file does not load.
class WorkingCopyBackup {
public:
    explicit WorkingCopyBackup(const std::string& path)
        : path_(path), existed_(ReadFileBytes(path, bytes_) == FileReadStatus::Ok) {
        std::error_code ignored;
        unreadable_ = !existed_ && std::filesystem::exists(path, ignored);
    }

    // A working copy that is there but cannot be read could not be put back: it is not replaced.
    bool CanRestore() const { return !unreadable_; }

    void Restore() const {
        if (existed_) {
            WriteFileAtomically(path_, bytes_, kPrivateFileMode);
            return;
        }
        // There was no working copy before: take the copy away again rather than leave a file
        // that would later read as an invalid one.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

private:
    std::string path_;
    std::string bytes_;
    bool existed_;
    bool unreadable_ = false;
};

} // namespace

ConfigLoadResult LoadConfigOverWorkingCopy(const std::string& workingPath,
                                           const std::string& configPath, OutdatedConfig outdated,
                                           SettingsRecord& settings) {
    ConfigLoadResult result;
    SettingsFileDiff diff;
    const int check = CheckSettingsFile(configPath, diff);
    if (check == -1) {
        result.outcome = ConfigLoadOutcome::NotFound;
        return result;
    }
    if (check == 2 || check == kSettingsFileUnreadable) {
        result.outcome = ConfigLoadOutcome::Invalid;
        return result;
    }
    if (check == 1) {
        if (outdated == OutdatedConfig::Refuse) {
            result.outcome = ConfigLoadOutcome::NeedsUpdate;
            return result;
        }
        UpgradeSettingsFile(configPath, diff);
        result.upgraded = true;
    }

    const WorkingCopyBackup backup(workingPath);
    if (!backup.CanRestore() || !CopySettingsFile(configPath, workingPath)) {
        result.outcome = ConfigLoadOutcome::CopyFailed;
        return result;
    }
    const SettingsRecord before = settings;
    if (LoadSettingsRecord(workingPath, settings) == 2 || !IsValidPortName(settings.COM_PORT)) {
        backup.Restore();
        if (LoadSettingsRecord(workingPath, settings) != 0) {
            // Nothing loadable to go back to: the settings in force stay as they were.
            settings = before;
        }
        result.outcome = ConfigLoadOutcome::InvalidContents;
        return result;
    }
    result.outcome = ConfigLoadOutcome::Loaded;
    return result;
}
