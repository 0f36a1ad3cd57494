/*
 * Brings CurrentSettings into a usable state from a settings file and connects the port it names,
 * telling the user of repairs and failures in dialogs. LoadInitialSettings checks the initial
 * file, writes defaults or upgrades it where needed, then loads it; if the file cannot be read or
 * written, the defaults stand in memory instead. LoadConfigFile loads a chosen file over the
 * initial one and, only once that has succeeded, releases the old port and calls
 * ConnectConfiguredPort. That function takes COM_PORT from CurrentSettings and reads the outcome
 * from Session, so the settings must be loaded before it runs.
 */
#include "app/StartupConfig.h"

#include "app/ConfigFileLoad.h"
#include "app/DisplayText.h"
#include "app/MainWindowAccess.h"
#include "app/StartupFiles.h"
#include "app/UserFolders.h"
#include "serial/PortConnection.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/framework/WaitCursor.h"
#include "ui/messages/MessageDialogs.h"

#include <QString>

#include <filesystem>
#include <system_error>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString PortText() {
    return Q(CurrentSettings.COM_PORT);
}

// Writes the default file; on failure reports it once and runs on with the defaults in memory.
bool WriteDefaultsOrReport(const std::string& path) {
    // A reported success counts only when a regular file then stands at the path, because the
    // callers load from it next. On false, CurrentSettings already holds the defaults and the
    // caller only has to return.
    if (WriteDefaultSettingsFile(path) && std::filesystem::is_regular_file(path)) {
        return true;
    }
    ReportUnwritableSettings(path, DescribeWriteProblem(path));
    return false;
}

} // namespace

void ShowPortNotAvailable(const std::string& port) {
    ShowErrorBox(QStringLiteral(": Error"), {},
                 QStringLiteral("  \"") + Q(port) + QStringLiteral("\" is not available."),
                 QStringLiteral("Check \"Detailed COM Port List\"."));
}

namespace {

// Joins the parts into one text: "The settings file cannot be written:", then the path on its own
// line, then the reason in brackets. CurrentSettings is reset at the end; a caller that went on to
// load the file would undo that.
void ReportSettingsFileProblem(const QString& problem, const std::string& path,
                               const QString& why) {
    ShowStockMessage(QStringLiteral("The settings file ") + problem + QStringLiteral(":\n") +
                         Q(path) + QStringLiteral("\n(") + why +
                         QStringLiteral(")\n\nVexal starts with the default settings; "
                                        "changes made now are not saved."),
                     QStringLiteral("Vexal : Error"), StockIcon::Error);
    CurrentSettings = DefaultSettingsRecord();
}

// An initial settings file that exists but cannot be read; it is left as it is. Told in the
// program's own error box, in its two lines: which file and why, then what happens now.
void ReportUnreadableSettings(const std::string& path, const std::string& reason) {
    // An empty reason would leave empty brackets in the message, so a general phrase fills them.
    const QString why = reason.empty() ? QStringLiteral("the file could not be read") : Q(reason);
    ShowErrorBox(QStringLiteral(": Error"), {},
                 QStringLiteral("Cannot read ") + Q(path) + QStringLiteral(" (") + why +
                     QStringLiteral(")."),
                 QStringLiteral("Starting with default settings; changes are not saved."));
    CurrentSettings = DefaultSettingsRecord();
}

} // namespace

void ReportUnwritableSettings(const std::string& path, const std::string& reason) {
    ReportSettingsFileProblem(QStringLiteral("cannot be written"), path,
                              reason.empty() ? QStringLiteral("the file could not be written")
                                             : Q(reason));
}

std::string ValidateStartupFile(const std::string& path) {
    const int code = PrecheckConfigFile(path);
    // Codes other than 0 and -1 share one message: a file over the size limit (3) and one without
    // its ".BEGIN" or ".END" mark (4) both read "Invalid file format.". A folder ends up there
    // too, since its text stays empty. An empty path gives -1 and is told as not found.
    if (code == 0) {
        return path;
    }
    if (code == -1) {
        ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("VXL file was not found."),
                     QStringLiteral("Failed to load settings from VXL file."));
    } else {
        ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Invalid file format."),
                     QStringLiteral("Could not load file contents."));
    }
    return {};
}

void LoadInitialSettings(const std::string& initialPath) {
    SettingsFileDiff diff;
    // Code 0 needs no repair and goes straight to the load further down. A missing file (-1) and
    // an invalid one (2) are replaced by a default file, while 1 keeps the file and upgrades it
    // from what the check put in diff.
    const int code = CheckSettingsFile(initialPath, diff);
    if (code == kSettingsFileUnreadable) {
        // Never replaced by the defaults: the user's settings in it would be lost.
        ReportUnreadableSettings(initialPath, DescribeReadProblem(initialPath));
        return;
    }
    // Each repair writes the file first, so that a file that cannot be written gives one clear
    // message instead of warnings about a file that never appears.
    if (code == -1 || code == 2) {
        if (!WriteDefaultsOrReport(initialPath)) {
            return;
        }
        ShowInfoBox(QStringLiteral(": Warning"), {},
                    code == -1 ? QStringLiteral("Initial settings file not found.")
                               : QStringLiteral("Initial file is invalid."),
                    QStringLiteral("Starting with default settings."));
    } else if (code == 1) {
        UpgradeSettingsFile(initialPath, diff);
        // An upgrade that did not take is a write failure only when the file cannot be written.
        // The store also declines to add a key whose text stands elsewhere in the file (inside a
        // function key's value, say); such a file still loads, with the user's own settings.
        SettingsFileDiff after;
        // The recheck uses its own diff, so the one that drove the upgrade stays untouched. A
        // non-zero code alone does not stop the start: without a write problem the notice is shown
        // and the file is loaded as it stands.
        if (CheckSettingsFile(initialPath, after) != 0) {
            const std::string problem = DescribeWriteProblem(initialPath);
            if (!problem.empty()) {
                ReportUnwritableSettings(initialPath, problem);
                return;
            }
        }
        ShowInfoBox(QStringLiteral(": Warning"), {},
                    QStringLiteral("Initial file version is different or corrupt."),
                    QStringLiteral("Updating configuration settings."));
    }
    // Reached with a file that was in order, freshly written or upgraded; the branches that could
    // not read or write it have returned with the defaults in memory.
    LoadSettingsRecordOrDefaults(initialPath, CurrentSettings);
    // "NONE" means that no port is chosen and is let through here; ConnectConfiguredPort answers
    // it with its own notice. Any other name that fails the check costs the whole file, not just
    // the port: it is rewritten with the defaults.
    if (!IsValidPortName(CurrentSettings.COM_PORT) && CurrentSettings.COM_PORT != "NONE") {
        if (!WriteDefaultsOrReport(initialPath)) {
            return;
        }
        ShowInfoBox(QStringLiteral(": Warning"), {},
                    QStringLiteral("Defined port name is invalid."),
                    QStringLiteral("Starting with default settings."));
        // Loaded again so that memory matches the file just written; until here CurrentSettings
        // still holds the record with the bad port name.
        LoadSettingsRecordOrDefaults(initialPath, CurrentSettings);
    }
}

std::string LoadConfigFile(const std::string& initialPath, const std::string& configPath,
                           MainWindowAccess* mainWindow) {
    // The first try refuses an outdated file, so that nothing is upgraded before the user agrees.
    // Only NeedsUpdate leads to a second try, with Upgrade; Cancel returns empty without a further
    // message.
    ConfigLoadResult result =
        LoadConfigOverWorkingCopy(initialPath, configPath, OutdatedConfig::Refuse, CurrentSettings);
    if (result.outcome == ConfigLoadOutcome::NeedsUpdate) {
        if (!AskOkCancel(QStringLiteral(": Confirmation"), {},
                         QStringLiteral("The config file needs to be updated. "),
                         QStringLiteral("Is it OK to proceed?"))) {
            return {};
        }
        result = LoadConfigOverWorkingCopy(initialPath, configPath, OutdatedConfig::Upgrade,
                                           CurrentSettings);
    }
    // Comes before the outcome is looked at, so the user hears of the upgrade even when a later
    // step of the load failed.
    if (result.upgraded) {
        ShowInfoBox(QStringLiteral(": Information"),
                    QStringLiteral("Configuration file is updated."), {}, {});
    }
    // The failures return from inside the switch, before the port is touched, so a connection that
    // is running survives a file that could not be loaded.
    switch (result.outcome) {
    case ConfigLoadOutcome::Loaded:
        break;
    case ConfigLoadOutcome::NotFound:
        ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Config file not found."),
                     QStringLiteral("Click \"OK\" to quit loading."));
        return {};
    case ConfigLoadOutcome::Invalid:
    case ConfigLoadOutcome::NeedsUpdate: // not given once the update is allowed
        ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Config file is invalid."),
                     QStringLiteral("Click \"OK\" to quit loading."));
        return {};
    case ConfigLoadOutcome::CopyFailed:
        ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Destination folder error!"),
                     QStringLiteral("Could not open the VXL file."));
        return {};
    case ConfigLoadOutcome::InvalidContents:
        ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Invalid file format."),
                     QStringLiteral("Could not load file contents."));
        return {};
    }

    // The span needs a name: it lasts to the end of the function and so covers the release and the
    // reconnection, where an unnamed temporary would end on this line.
    const WaitCursorSpan wait;
    ShowTimedInfo(QStringLiteral("VXL file was opened successfully."));
    if (mainWindow != nullptr) {
        mainWindow->SetStatusText(Q(BuildStatusText(configPath)));
    }
    // The old port must go first. With "NONE" in the new settings ConnectConfiguredPort returns
    // without reopening anything, so this call is what lets go of the old port.
    ReleasePort(Session);
    ConnectConfiguredPort();

    TerminalResetRequest = true;
    TerminalFocusRequest = true;
    RaiseWindowRefreshRequests();
    if (mainWindow != nullptr) {
        mainWindow->RefreshControls();
    }
    // Success means that the settings were loaded. A port that could not be connected has had its
    // own message and does not change the result.
    return configPath;
}

void ConnectConfiguredPort() {
    const QString port = PortText();
    if (CurrentSettings.COM_PORT == "NONE") {
        ShowInfoBox(QStringLiteral(": Information"), {}, QStringLiteral("COM port is undefined."),
                    QStringLiteral("Sellect a COM port to connect."));
        return;
    }
    // The result is read back from Session, so the check has to follow this call.
    ReopenPort(CurrentSettings, Session);
    if (PortConnected(Session)) {
        ShowTimedInfo(QStringLiteral("Successfully Connected to \"") + port +
                      QStringLiteral("\"."));
        return;
    }
    ShowPortNotAvailable(CurrentSettings.COM_PORT);
}
