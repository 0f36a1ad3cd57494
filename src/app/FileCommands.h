// The File menu of the main window and files dropped on it: Open, Save, Save As, Close File,
// Restore Defaults and Drop. A configuration file (.vxl) is a document: loading one copies it
// over the working copy (SettingsFilePath) and loads it; saving copies the working copy back,
// replacing the target atomically. CurrentConfigPath names the document; empty is the internal
// configuration state. Each command runs on the user-interface thread and reports through the
// message windows.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

class MainWindowAccess;

// The titles of the two file dialogs.
inline const QString kOpenDialogTitle = QStringLiteral("Open Vexal Configuration File");
inline const QString kSaveAsDialogTitle = QStringLiteral("Save As Vexal Configuration File");

// Whether the working copy differs from the configuration file in use (never in the internal
// configuration state).
bool HasUnsavedChanges();
// With unsaved changes, asks "Settings have been changed." / "Proceed without saving?": true
// when the command may go on (no changes, or OK).
bool ProceedWithoutSaving();

// Copies the working copy to path, atomically: false (the old file untouched) when it could not
// be written. A copy onto the working copy itself succeeds without writing.
bool SaveWorkingCopyTo(const std::string& path);

void OpenCommand(MainWindowAccess& mainWindow);
void SaveCommand();
void SaveAsCommand(MainWindowAccess& mainWindow);
void CloseFileCommand(MainWindowAccess& mainWindow);
void RestoreDefaultsCommand(MainWindowAccess& mainWindow);
// Files dropped on the main window: only the first local file is loaded.
void DropFilesCommand(MainWindowAccess& mainWindow, const QStringList& paths);
