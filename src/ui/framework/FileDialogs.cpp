/*
 * Shows the open or save dialog, or asks the installed answerer in its place. Both public
 * functions pack their arguments into a FileDialogRequest and go through AskFile, which returns an
 * empty string on cancel. The answerer lives in one function-local static that
 * SetFileDialogAnswerer replaces, so it applies to later requests from every caller.
 */
#include "ui/framework/FileDialogs.h"

#include "ui/framework/CModelessWindow.h"
#include "ui/framework/WaitCursor.h"

#include <QFileDialog>
#include <QStringList>

#include <utility>

namespace {

FileDialogAnswerer& Answerer() {
    static FileDialogAnswerer answerer;
    return answerer;
}

QString AskFile(QWidget* owner, const FileDialogRequest& request) {
    // Checked before a dialog is built, so an answered request creates no window and holds none
    // open.
    if (Answerer()) {
        return Answerer()(request);
    }
    const WaitCursorPause pause;
    QFileDialog dialog(owner, request.title, QString(), request.filter);
    dialog.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Windows' read-only check box has no counterpart here; the overwrite question stays on.
    if (request.kind == FileDialogRequest::Kind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.initialName.isEmpty()) {
            dialog.selectFile(request.initialName);
        }
    }
    // Keeps the modeless window behind this dialog from closing while exec runs its nested event
    // loop; a close asked for meanwhile follows when the last hold ends.
    const CModelessWindow::HoldOpen hold(ModalOwner(&dialog));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

QString AskFileToOpen(QWidget* owner, const QString& title, const QString& filter,
                      const QString& defaultSuffix) {
    return AskFile(owner, {FileDialogRequest::Kind::Open, title, filter, defaultSuffix, {}});
}

QString AskFileToSave(QWidget* owner, const QString& title, const QString& filter,
                      const QString& initialName, const QString& defaultSuffix) {
    return AskFile(owner,
                   {FileDialogRequest::Kind::Save, title, filter, defaultSuffix, initialName});
}

void SetFileDialogAnswerer(FileDialogAnswerer answerer) {
    Answerer() = std::move(answerer);
}
