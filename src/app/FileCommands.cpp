/*
 * Carries out the File menu's commands and file drops by moving settings between two files, the
 * working copy at SettingsFilePath and the document named by CurrentConfigPath. Commands that
 * would replace or detach the document first go through ProceedWithoutSaving, so a refusal leaves
 * everything as it was. CurrentConfigPath changes only after the load or copy it depends on has
 * returned, and the status line and menu state are then brought up to date from it. Other windows
 * are reached through the notice flags.
 */
#include "app/FileCommands.h"

#include "app/DisplayText.h"
#include "app/MainWindowAccess.h"
#include "app/PortCommands.h"
#include "app/StartupConfig.h"
#include "serial/PortConnection.h"
#include "serial/SerialGlobals.h"
#include "settings/AtomicFileWriter.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/framework/CModelessWindow.h"
#include "ui/framework/FileDialogs.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/messages/SettingsWriteReport.h"

#include <QWidget>

#include <cstring>
#include <filesystem>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void ShowSaveFailed() {
    ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Could not save to the VXL file!"),
                 QStringLiteral("Destination folder error."));
}

void ShowStatus(MainWindowAccess& mainWindow, const std::string& configPath) {
    mainWindow.SetStatusText(Q(BuildStatusText(configPath)));
    mainWindow.RefreshControls();
}

// Open and Drop: the document becomes the loaded file, or none after a failed load. A failed
// load leaves the internal configuration state, and the status line says so rather than naming
// a file that is no longer in use.
void LoadDocument(MainWindowAccess& mainWindow, const std::string& path) {
    // Taken before the load because CurrentConfigPath is overwritten below. It limits the status
    // update here to a failed load that cost the user a document.
    const bool hadDocument = !CurrentConfigPath.empty();
    const std::string loaded = LoadConfigFile(SettingsFilePath, path, &mainWindow);
    if (!loaded.empty()) {
        PortDetailsConfigLoaded = true;
    }
    CurrentConfigPath = loaded;
    if (loaded.empty() && hadDocument) {
        ShowStatus(mainWindow, CurrentConfigPath);
    }
    mainWindow.UpdateMenuState();
}

// Closes the terminal screen at once when its close request has not been served yet, so that
// the Terminal Screen command opens a fresh one.
void EndScreenStillOpen(MainWindowAccess& mainWindow) {
    if (!TerminalScreenOpen) {
        return;
    }
    if (CModelessWindow* screen = AsModeless(mainWindow.Window(MenuCommand::TerminalScreen))) {
        screen->RequestClose();
    }
}

} // namespace

// Compares the two files afresh on each call; there is no "modified" flag to maintain. A change
// held only in CurrentSettings therefore does not count until it is written to the working copy.
bool HasUnsavedChanges() {
    return !CurrentConfigPath.empty() && !CompareTextFiles(CurrentConfigPath, SettingsFilePath);
}

bool ProceedWithoutSaving() {
    if (!HasUnsavedChanges()) {
        return true;
    }
    return AskOkCancel(QStringLiteral(": Confirmation"), {},
                       QStringLiteral("Settings have been changed."),
                       QStringLiteral("Proceed without saving?"));
}

bool SaveWorkingCopyTo(const std::string& path) {
    return !path.empty() && CopyFileAtomically(SettingsFilePath, path);
}

void OpenCommand(MainWindowAccess& mainWindow) {
    if (!ProceedWithoutSaving()) {
        return;
    }
    const QString chosen =
        AskFileToOpen(mainWindow.DialogParent(), kOpenDialogTitle, kConfigOpenFilter);
    if (chosen.isEmpty()) {
        return;
    }
    LoadDocument(mainWindow, chosen.toStdString());
}

void SaveCommand() {
    // In the internal configuration state there is no target, so Save ends silently instead of
    // showing the failure box.
    if (CurrentConfigPath.empty()) {
        return;
    }
    if (!SaveWorkingCopyTo(CurrentConfigPath)) {
        ShowSaveFailed();
    }
}

void SaveAsCommand(MainWindowAccess& mainWindow) {
    const QString initial =
        CurrentConfigPath.empty() ? QStringLiteral("Untitled.vxl") : Q(CurrentConfigPath);
    const QString chosen =
        AskFileToSave(mainWindow.DialogParent(), kSaveAsDialogTitle, kConfigSaveFilter, initial);
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = chosen.toStdString();
    // The new path is adopted only once the copy has succeeded; after a failure the earlier
    // document stays in use.
    if (!SaveWorkingCopyTo(path)) {
        ShowSaveFailed();
        return;
    }
    CurrentConfigPath = path;
    ShowStatus(mainWindow, CurrentConfigPath);
    mainWindow.UpdateMenuState();
}

void CloseFileCommand(MainWindowAccess& mainWindow) {
    if (!ProceedWithoutSaving()) {
        return;
    }
    // Only the link to the document is dropped: the working copy and CurrentSettings keep their
    // values.
    CurrentConfigPath.clear();
    mainWindow.UpdateMenuState();
    ShowStatus(mainWindow, CurrentConfigPath);
}

void RestoreDefaultsCommand(MainWindowAccess& mainWindow) {
    if (!AskOkCancel(QStringLiteral(": Confirmation"),
                     QStringLiteral("Are you sure you want to restore the default settings?"), {},
                     {})) {
        return;
    }
    if (!ProceedWithoutSaving()) {
        return;
    }
    // Both questions come before this point, so cancelling either one leaves the port and the
    // windows untouched.
    ReleasePort(Session);

    RaiseWindowCloseRequests();

    const WriteResult defaults = WriteDefaultSettingsFile(SettingsFilePath);
    // The load is tried only when the write succeeded, and a nonzero result means it failed.
    // Either failure falls back to defaults built in memory, so CurrentSettings is usable below.
    // For example, a failed write with error 0 skips the load, sets the defaults and reports an
    // empty reason.
    if (!defaults.ok || LoadSettingsRecord(SettingsFilePath, CurrentSettings) != 0) {
        CurrentSettings = DefaultSettingsRecord();
        if (defaults.ok) {
            // The file holds the defaults but keeps a mode that lets nobody read it.
            ReportDefaultsWrittenButUnreadable(DescribeReadProblem(SettingsFilePath));
        } else {
            // The defaults hold in memory until Vexal ends; the box says why the file kept its
            // text.
            ReportSettingsFileWrite(false, defaults.error != 0 ? std::strerror(defaults.error)
                                                               : std::string());
        }
    }
    CurrentConfigPath.clear();

    ShowTimedInfo(QStringLiteral("Loaded the initial default settings."));
    ShowStatus(mainWindow, CurrentConfigPath);
    ShowInfoBox(QStringLiteral(": Information"), {}, QStringLiteral("COM port is undefined."),
                QStringLiteral("Sellect a COM port to connect."));

    // START_DISP is read from the settings just restored. The old screen must be closed before the
    // command runs, since its close request waits for a timer tick.
    if (CurrentSettings.START_DISP == "ON") {
        EndScreenStillOpen(mainWindow);
        TerminalScreenCommand(mainWindow);
        TerminalFocusRequest = true;
    } else {
        TerminalCloseRequest = true;
    }
    mainWindow.UpdateMenuState();
}

void DropFilesCommand(MainWindowAccess& mainWindow, const QStringList& paths) {
    // An empty drop returns before the question about unsaved changes is asked.
    if (paths.isEmpty() || !ProceedWithoutSaving()) {
        return;
    }
    LoadDocument(mainWindow, paths.first().toStdString());
}
