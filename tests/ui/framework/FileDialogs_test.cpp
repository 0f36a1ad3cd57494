// The file dialog seam: armed answers stand in for the dialog; without one the real dialog shows.
#include "ui/framework/FileDialogs.h"

#include "UiTestSupport.h"

#include <QFileDialog>

class FileDialogsTest : public UiTest {};

TEST_F(FileDialogsTest, ArmedAnswersTakeTheDialogsInTheirOrderAndSeeWhatWasAsked) {
    FileDialogAnswer open(QStringLiteral("/tmp/a.vxl"));
    // An empty path plays the user cancelling; the save call below then returns an empty string.
    FileDialogAnswer cancel{QString()};
    EXPECT_EQ(
        AskFileToOpen(nullptr, QStringLiteral("Open Vexal Configuration File"), kConfigOpenFilter),
        QStringLiteral("/tmp/a.vxl"));
    EXPECT_TRUE(open.Answered());
    // One dialog uses up one answer, so the second is still armed for the save call.
    EXPECT_FALSE(cancel.Answered());
    EXPECT_EQ(open.Seen().kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(open.Seen().title, QStringLiteral("Open Vexal Configuration File"));
    EXPECT_EQ(open.Seen().filter, QStringLiteral("VXL Files (*.vxl);;All Files (*.*)"));
    EXPECT_EQ(open.Seen().defaultSuffix, QStringLiteral("vxl"));
    EXPECT_TRUE(open.Seen().initialName.isEmpty());

    EXPECT_TRUE(AskFileToSave(nullptr, QStringLiteral("Save As Vexal Configuration File"),
                              kConfigSaveFilter, QStringLiteral("Untitled.vxl"))
                    .isEmpty());
    EXPECT_TRUE(cancel.Answered());
    EXPECT_EQ(cancel.Seen().kind, FileDialogRequest::Kind::Save);
    // Filters are compared letter for letter: "All files" has a small f here and a capital one in
    // the open filter.
    EXPECT_EQ(cancel.Seen().filter, QStringLiteral("VXL Files (*.vxl);;All files (*.*)"));
    EXPECT_EQ(cancel.Seen().initialName, QStringLiteral("Untitled.vxl"));
}

TEST_F(FileDialogsTest, WithoutTheSeamTheSaveDialogAsksBeforeOverwritingAndAddsTheSuffix) {
    // With an empty answerer the call reaches the real QFileDialog, which the ModalAnswer below
    // has to close.
    SetFileDialogAnswerer({});
    // Filled while the dialog is open, so the checks need no pointer to it afterwards. The false
    // defaults make them fail if no file dialog was seen.
    struct {
        bool isFileDialog = false;
        bool saves = false;
        bool asksBeforeOverwrite = false;
        QString suffix;
        QStringList names;
    } shown;
    ModalAnswer answer({ModalAction::Key(Qt::Key_Escape)});
    // Has to be set before AskFileToSave, which does not return until the dialog is closed.
    answer.SetOnSeen([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        shown.isFileDialog = dialog != nullptr;
        if (dialog != nullptr) {
            shown.saves = dialog->acceptMode() == QFileDialog::AcceptSave;
            // Qt's option is the negative one, hence the inversion.
            shown.asksBeforeOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            shown.suffix = dialog->defaultSuffix();
            shown.names = dialog->selectedFiles();
        }
    });
    const QString chosen =
        AskFileToSave(nullptr, QStringLiteral("Save As Vexal Configuration File"),
                      kConfigSaveFilter, QStringLiteral("Untitled.vxl"));
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(answer.Seen().caption, QStringLiteral("Save As Vexal Configuration File"));
    EXPECT_TRUE(shown.isFileDialog);
    EXPECT_TRUE(shown.saves);
    EXPECT_TRUE(shown.asksBeforeOverwrite);
    EXPECT_EQ(shown.suffix, QStringLiteral("vxl"));
    // Fatal on failure, because first() must not be called on an empty list.
    ASSERT_EQ(shown.names.size(), 1);
    // selectedFiles() gives absolute paths and the folder depends on the run, so just the end is
    // compared.
    EXPECT_TRUE(shown.names.first().endsWith(QStringLiteral("/Untitled.vxl")));
}
