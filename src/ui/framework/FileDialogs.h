// The open-file and save-file dialogs, reached through one seam: the program shows the
// platform's QFileDialog; a test installs an answerer that hands back the chosen path instead
// (tests/ui/UiTestSupport.h, FileDialogAnswer).
#pragma once

#include <QString>

#include <functional>

class QWidget;

// The filters of the configuration files, in Qt's form (the two differ in one letter).
inline const QString kConfigOpenFilter = QStringLiteral("VXL Files (*.vxl);;All Files (*.*)");
inline const QString kConfigSaveFilter = QStringLiteral("VXL Files (*.vxl);;All files (*.*)");

// What a file dialog is asked to show.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QString filter;
    // Added to a typed name without one ("vxl").
    QString defaultSuffix;
    // The name the dialog starts with (Save); empty for none.
    QString initialName;
};

// Modal on owner (the whole application without one): an existing file to open. The full path
// of the chosen file; empty when the user cancelled.
QString AskFileToOpen(QWidget* owner, const QString& title, const QString& filter,
                      const QString& defaultSuffix = QStringLiteral("vxl"));
// Modal on owner: a file to save to, starting with initialName; the platform asks before an
// existing file is overwritten. The full path; empty when the user cancelled.
QString AskFileToSave(QWidget* owner, const QString& title, const QString& filter,
                      const QString& initialName,
                      const QString& defaultSuffix = QStringLiteral("vxl"));

// The seam: while an answerer is installed, it answers every request in place of the dialog
// (returning the path, or empty for Cancel). An empty function puts the dialogs back.
using FileDialogAnswerer = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogAnswerer(FileDialogAnswerer answerer);
