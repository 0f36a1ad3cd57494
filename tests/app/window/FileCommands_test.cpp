// The File menu and dropped files on the real main window: real settings and configuration files
// in the test's folder, the file dialogs answered through their seam, every message answered like
// a user, and devsim as the port where one is needed.
#include "app/FileCommands.h"

#include "AppWindowTest.h"
#include "FileSizeLimit.h"
#include "OrdinaryUser.h"
#include "app/CVexalDlg.h"
#include "app/DisplayText.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/TerminalGlobals.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// The expected messages, written the way ModalScript reports them: the caption in square brackets,
// then the lines of the message joined with " / ". The tests compare whole strings, so the padding
// in a caption such as "Error   " counts too.
const QString kOpened = QStringLiteral("[Vexal : Infomation] VXL file was opened successfully.");
const QString kNoPort =
    QStringLiteral("[Vexal : Information] COM port is undefined. / Sellect a COM port to connect.");
const QString kChanged =
    QStringLiteral("[Vexal : Confirmation] Settings have been changed. / Proceed without saving?");
const QString kSaveFailed = QStringLiteral(
    "[Vexal : Error   ] Could not save to the VXL file! / Destination folder error.");
const QString kRestoreQuestion =
    QStringLiteral("[Vexal : Confirmation] Are you sure you want to restore the default settings?");
const QString kRestored =
    QStringLiteral("[Vexal : Infomation] Loaded the initial default settings.");
// What the status line reads while CurrentConfigPath is empty. The tests check the two together,
// so that the window and the state cannot drift apart.
const QString kInternal = QStringLiteral("[ Internal Configuration State ]");

// Three places hold the settings here: the working copy on disk at IniPath(), the record
// CurrentSettings in memory, and the document named by CurrentConfigPath. The tests change one of
// them and check which of the others a command brings into line.
class FileCommandsTest : public AppWindowTest {
protected:
    // The terminal screen is deleted by hand before the base class takes the main window down. The
    // check covers a test that ended before the main window was made; a screen that was not opened
    // gives a null pointer, which delete accepts.
    void TearDown() override {
        if (dialog_) {
            // The windows the commands opened go with the main window.
            delete dialog_->Window(MenuCommand::TerminalScreen).data();
        }
        AppWindowTest::TearDown();
    }

    // Started in the internal state, without a port and without the terminal screen.
    void StartInternal(std::map<std::string, std::string> values = {}) {
        // emplace leaves a START_DISP given by the caller as it is, so "OFF" is just the default.
        // The file has to be written before Start(), which reads it.
        values.emplace("START_DISP", "OFF");
        WriteIni(values);
        Start();
        // A failed ASSERT leaves this helper, not the test that called it: the test body runs on
        // with the failure recorded.
        ASSERT_TRUE(dialog_->StartupCompleted());
    }

    // Runs the menu command with every message answered; the messages it showed.
    QStringList Run(MenuCommand command, std::vector<ModalScript::Reply> replies = {}) {
        // The script has to stand before the action is triggered, because trigger() returns after
        // the command has run and its message boxes block inside it. A reply pairs a part of the
        // message text with the object name of a button. A question without a matching reply is
        // agreed to, which is how the update of an outdated file goes through with no replies
        // given.
        ModalScript script(std::move(replies));
        dialog_->MenuAction(command)->trigger();
        return script.Seen();
    }

    bool Enabled(MenuCommand command) const { return dialog_->MenuAction(command)->isEnabled(); }
    QString Status() const {
        // The label is found by its object name, so renaming it in the window means renaming it
        // here.
        return dialog_->findChild<QLabel*>(QStringLiteral("statusText"))->text();
    }
    // Gives a path in the test's folder and creates nothing, so it also serves for files that are
    // meant to be absent.
    std::string Vxl(const char* name) const { return temp_.file(name); }
    // A configuration file with defaults but the given values.
    std::string WriteVxl(const char* name, const std::map<std::string, std::string>& values) {
        // A document has the same format as the working copy, which is why the tests can compare
        // the two files byte for byte.
        const std::string path = Vxl(name);
        WriteBytes(path, IniBytes(values));
        return path;
    }
    // Opens path with the Open command.
    QStringList OpenFile(const std::string& path, std::vector<ModalScript::Reply> replies = {}) {
        // The answer holds for as long as this object lives, so it is made before Run and outlasts
        // it.
        FileDialogAnswer answer(QString::fromStdString(path));
        return Run(MenuCommand::Open, std::move(replies));
    }
};

// ---------------------------------------------------------------------------------------------
// Open

TEST_F(FileCommandsTest, OpenLoadsTheFileAndMakesItTheDocument) {
    // The working copy starts at 4800 and the file holds 19200, so the 19200 found afterwards can
    // only have come from the file.
    StartInternal({{"COM_BPS", "4800"}});
    const std::string file = WriteVxl("bench.vxl", {{"COM_BPS", "19200"}});
    FileDialogAnswer answer(QString::fromStdString(file));
    // The second message follows because the file is made of defaults, which name no COM port.
    EXPECT_EQ(Run(MenuCommand::Open), (QStringList{kOpened, kNoPort}));
    EXPECT_EQ(answer.Seen().kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(answer.Seen().title, QStringLiteral("Open Vexal Configuration File"));
    EXPECT_EQ(answer.Seen().filter, QStringLiteral("VXL Files (*.vxl);;All Files (*.*)"));
    EXPECT_EQ(answer.Seen().defaultSuffix, QStringLiteral("vxl"));

    // A load has to reach each place: the path names the document, the record has the new speed,
    // and the working copy now equals the file.
    EXPECT_EQ(CurrentConfigPath, file);
    EXPECT_EQ(CurrentSettings.COM_BPS, "19200");
    EXPECT_TRUE(CompareTextFiles(file, IniPath()));
    EXPECT_TRUE(PortDetailsConfigLoaded);
    EXPECT_TRUE(Enabled(MenuCommand::Save));
    EXPECT_TRUE(Enabled(MenuCommand::CloseFile));
    EXPECT_EQ(Status(), QString::fromStdString("( " + ShortenPathForDisplay(file) + " )"));

    // Cancel in the file dialog changes nothing.
    FileDialogAnswer cancel{QString()};
    // An empty path from the dialog means Cancel: no message appears and the document of the first
    // Open stays in use.
    EXPECT_EQ(Run(MenuCommand::Open), QStringList());
    EXPECT_EQ(CurrentConfigPath, file);
}

// One way for an Open to fail: what the second file holds, how a question about it is answered,
// and the messages that the failing Open shows.
struct FailedOpenCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    std::string bytes; // empty: no file
    // The object name of a button. It is left empty where no question comes up, since the reply
    // then matches no message.
    const char* reply; // the answer to the update question
    QStringList seen;
};

// GoogleTest finds this overload through the namespace of the struct, so it has to stay in the
// same one. Failure output then shows the case's name instead of the raw members.
void PrintTo(const FailedOpenCase& c, std::ostream* os) {
    *os << c.name;
}

// The cases climb in how far the load gets: no file at all, a file of a single line that is
// refused outright, and a file at odds with the defaults in MARK_COLOR alone, which is offered an
// update that the user declines.
const FailedOpenCase kFailedOpens[] = {
    {"Missing",
     "",
     "",
     {QStringLiteral("[Vexal : Error   ] Config file not found. / Click \"OK\" to quit loading.")}},
    {"Invalid",
     "COM_PORT=COM3\n",
     "",
     {QStringLiteral(
         "[Vexal : Error   ] Config file is invalid. / Click \"OK\" to quit loading.")}},
    {"OutdatedAnsweredCancel",
     SettingsFileBytes(DefaultLinesWith("MARK_COLOR", "<drop>")),
     "cancelButton",
     {QStringLiteral(
         "[Vexal : Confirmation] The config file needs to be updated.  / Is it OK to proceed?")}},
};

// A class of its own, so that the TEST_F tests on FileCommandsTest stay free of a parameter.
class FailedOpenTest : public FileCommandsTest,
                       public testing::WithParamInterface<FailedOpenCase> {};

// From a document in use: a failed load leaves the internal state with the settings as they were.
TEST_P(FailedOpenTest, LeavesTheSettingsAndTheInternalState) {
    // A document has to be in use first. From the internal state, the empty path and the greyed
    // items checked at the end would prove nothing.
    StartInternal();
    const std::string first = WriteVxl("first.vxl", {{"COM_BPS", "4800"}});
    OpenFile(first);
    ASSERT_EQ(CurrentConfigPath, first);
    // Taken after the first load, so it holds the settings of first.vxl with 4800, not those of
    // the start.
    const std::string before = ReadBytes(IniPath());

    const std::string file = Vxl("second.vxl");
    if (!GetParam().bytes.empty()) {
        WriteBytes(file, GetParam().bytes);
    }
    // The successful load raised this flag. Lowered by hand, it shows at the end whether the
    // failed load raised it again.
    PortDetailsConfigLoaded = false;
    EXPECT_EQ(OpenFile(file, {{QStringLiteral("needs to be updated"),
                               QString::fromLatin1(GetParam().reply)}}),
              GetParam().seen);
    // The old document is let go although the new one did not load, while the settings keep its
    // 4800 both on disk and in memory. Save is greyed with it, as there is no file left to write
    // to.
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(ReadBytes(IniPath()), before);
    EXPECT_EQ(CurrentSettings.COM_BPS, "4800");
    EXPECT_FALSE(PortDetailsConfigLoaded);
    EXPECT_FALSE(Enabled(MenuCommand::Save));
    EXPECT_FALSE(Enabled(MenuCommand::CloseFile));
    EXPECT_EQ(Status(), kInternal) << "no file is named once none is in use";
}

// Gives full names such as Cases/FailedOpenTest.LeavesTheSettingsAndTheInternalState/Missing,
// which can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, FailedOpenTest, testing::ValuesIn(kFailedOpens),
                         [](const testing::TestParamInfo<FailedOpenCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FileCommandsTest, OpenOfAnOutdatedFileAnsweredOkUpdatesAndLoadsIt) {
    StartInternal();
    const std::string file = Vxl("old.vxl");
    WriteBytes(file, SettingsFileBytes(DefaultLinesWith("MARK_COLOR", "<drop>")));
    // The order matters: the update is asked for and reported before the file counts as opened.
    EXPECT_EQ(OpenFile(file),
              (QStringList{QStringLiteral("[Vexal : Confirmation] The config file needs to be "
                                          "updated.  / Is it OK to proceed?"),
                           QStringLiteral("[Vexal : Information] Configuration file is updated."),
                           kOpened, kNoPort}));
    EXPECT_EQ(CurrentConfigPath, file);
    SettingsFileDiff diff;
    // Checked on the document itself: the update has to be written to old.vxl, not just taken into
    // the working copy.
    EXPECT_EQ(CheckSettingsFile(file, diff), 0);
}

TEST_F(FileCommandsTest, UnsavedChangesAreAskedAboutAndCancelKeepsEverything) {
    StartInternal();
    const std::string file = WriteVxl("doc.vxl", {});
    OpenFile(file);
    // Changes the working copy alone, so it now differs from doc.vxl. The record in memory is left
    // as it was, so the question below arises from comparing the files.
    ASSERT_TRUE(UpdateSettingKey(IniPath(), "COM_BPS=", "38400"));
    // Cancel: no file dialog is asked for, nothing changes.
    EXPECT_EQ(Run(MenuCommand::Open, {{QStringLiteral("Proceed"), QStringLiteral("cancelButton")}}),
              QStringList{kChanged});
    // Close File asks the same question as Open, and Cancel has to stop it before the path is
    // cleared.
    EXPECT_EQ(
        Run(MenuCommand::CloseFile, {{QStringLiteral("Proceed"), QStringLiteral("cancelButton")}}),
        QStringList{kChanged});
    EXPECT_EQ(CurrentConfigPath, file);
    EXPECT_EQ(IniValue("COM_BPS"), "38400");
}

// ---------------------------------------------------------------------------------------------
// Save, Save As

TEST_F(FileCommandsTest, SaveIsGreyedAndDoesNothingInTheInternalState) {
    StartInternal();
    EXPECT_FALSE(Enabled(MenuCommand::Save));
    EXPECT_FALSE(Enabled(MenuCommand::CloseFile));
    SaveCommand(); // the command itself, past the greyed item
    EXPECT_TRUE(CurrentConfigPath.empty());
    // Untitled.vxl is the name Save As proposes when there is no document, so it is the file a
    // Save without a document would be likely to leave behind.
    EXPECT_FALSE(std::filesystem::exists(Vxl("Untitled.vxl")));
}

TEST_F(FileCommandsTest, SaveAsMakesTheNewFileTheDocumentAtOnce) {
    StartInternal({{"COM_BPS", "57600"}});
    const std::string file = Vxl("saved.vxl");
    FileDialogAnswer answer(QString::fromStdString(file));
    // A successful save shows no message, hence the empty list.
    EXPECT_EQ(Run(MenuCommand::SaveAs), QStringList());
    EXPECT_EQ(answer.Seen().kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(answer.Seen().title, QStringLiteral("Save As Vexal Configuration File"));
    EXPECT_EQ(answer.Seen().filter, QStringLiteral("VXL Files (*.vxl);;All files (*.*)"));
    EXPECT_EQ(answer.Seen().defaultSuffix, QStringLiteral("vxl"));
    EXPECT_EQ(answer.Seen().initialName, QStringLiteral("Untitled.vxl"));

    // Save As copies the working copy byte for byte; the document path, the menu and the status
    // line follow in the same command.
    EXPECT_EQ(ReadBytes(file), ReadBytes(IniPath()));
    EXPECT_EQ(CurrentConfigPath, file);
    EXPECT_TRUE(Enabled(MenuCommand::Save));
    EXPECT_TRUE(Enabled(MenuCommand::CloseFile));
    EXPECT_EQ(Status(), QString::fromStdString("( " + ShortenPathForDisplay(file) + " )"));

    // Save writes the changed working copy into the document; the next Save As starts there.
    ASSERT_TRUE(UpdateSettingKey(IniPath(), "COM_BPS=", "1200"));
    EXPECT_EQ(Run(MenuCommand::Save), QStringList());
    EXPECT_EQ(ReadBytes(file), ReadBytes(IniPath()));
    // Braces, because with parentheses this line would declare a function. The empty path cancels
    // the dialog, which is opened here just to read the name it proposes: the full path of the
    // document instead of "Untitled.vxl".
    FileDialogAnswer again{QString()};
    Run(MenuCommand::SaveAs);
    EXPECT_EQ(again.Seen().initialName, QString::fromStdString(file));
}

TEST_F(FileCommandsTest, SaveAsOverAnExistingFileReplacesItWholeKeepingItsModeAndLink) {
    StartInternal({{"COM_BPS", "2400"}});
    const std::string target = WriteVxl("real.vxl", {{"COM_BPS", "110"}});
    ::chmod(target.c_str(), 0640);
    // The dialog is answered with the link, not with the file behind it. A save that renamed a new
    // file over the chosen name would turn the link into a plain file and leave real.vxl at 110.
    const std::string link = Vxl("link.vxl");
    std::filesystem::create_symlink(target, link);
    FileDialogAnswer answer(QString::fromStdString(link));
    EXPECT_EQ(Run(MenuCommand::SaveAs), QStringList());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), ReadBytes(IniPath()));
    // A file made anew takes its mode from the umask, commonly 0644, so 0640 has to be carried
    // over from the old one. st_mode also holds the file type, 0100640 for a regular file, and the
    // mask 0777 leaves the permission bits.
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FileCommandsTest, ASaveThatCannotBeWrittenShowsTheErrorAndKeepsTheOldFile) {
    StartInternal({{"COM_BPS", "2400"}});
    // Into a folder that is not there: nothing changes.
    FileDialogAnswer missing(QString::fromStdString(temp_.file("no such folder/x.vxl")));
    EXPECT_EQ(Run(MenuCommand::SaveAs), QStringList{kSaveFailed});
    // The path is taken over after the write has succeeded. Set any earlier, it would name a
    // document that does not exist.
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(Status(), kInternal);

    // Onto a document when the disk is full: the old file stays whole.
    const std::string file = WriteVxl("doc.vxl", {{"COM_BPS", "110"}});
    // Opening brings the working copy to 110; the change to 300 that follows gives Save something
    // different to write.
    OpenFile(file);
    ASSERT_TRUE(UpdateSettingKey(IniPath(), "COM_BPS=", "300"));
    const std::string old = ReadBytes(file);
    {
        // Stands in for the full disk: a write past the limit fails. The inner scope lifts the
        // limit again before the files are read and checked.
        const FileSizeLimit full(64);
        EXPECT_EQ(Run(MenuCommand::Save), QStringList{kSaveFailed});
    }
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(CurrentConfigPath, file);
    // A save that fails has to take its temporary file away with it, so the whole test folder is
    // searched for leftovers.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
}

TEST_F(FileCommandsTest, TheWorkingCopyItselfOpensAndSavesWithoutLosingIt) {
    StartInternal({{"COM_BPS", "2400"}});
    const std::string before = ReadBytes(IniPath());
    // Source and target are now the same file. A copy that emptied the target before reading the
    // source would lose the settings, so the bytes are compared after each step.
    FileDialogAnswer saveAs(QString::fromStdString(IniPath()));
    EXPECT_EQ(Run(MenuCommand::SaveAs), QStringList());
    EXPECT_EQ(ReadBytes(IniPath()), before);
    EXPECT_EQ(CurrentConfigPath, IniPath());
    EXPECT_EQ(Run(MenuCommand::Save), QStringList());
    EXPECT_EQ(ReadBytes(IniPath()), before);

    // Loading meets the same clash from the other side, as the document is to be copied onto
    // itself. It still counts as an ordinary load and shows both messages.
    EXPECT_EQ(OpenFile(IniPath()), (QStringList{kOpened, kNoPort}));
    EXPECT_EQ(ReadBytes(IniPath()), before);
    EXPECT_EQ(CurrentSettings.COM_BPS, "2400");
}

// ---------------------------------------------------------------------------------------------
// Close File

TEST_F(FileCommandsTest, CloseFileKeepsTheSettingsAndExitThenAsksNothing) {
    StartInternal();
    OpenFile(WriteVxl("doc.vxl", {{"COM_BPS", "4800"}}));
    ASSERT_TRUE(UpdateSettingKey(IniPath(), "COM_BPS=", "38400"));
    CurrentSettings.COM_BPS = "38400";
    // The question is agreed to, so the file is closed without being saved: doc.vxl keeps 4800,
    // while the working copy and the record go on with 38400.
    EXPECT_EQ(Run(MenuCommand::CloseFile), QStringList{kChanged});
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(Status(), kInternal);
    EXPECT_FALSE(Enabled(MenuCommand::Save));
    EXPECT_FALSE(Enabled(MenuCommand::CloseFile));
    EXPECT_EQ(CurrentSettings.COM_BPS, "38400");
    EXPECT_EQ(IniValue("COM_BPS"), "38400");

    // The working copy still differs from doc.vxl, yet Exit has no document to compare it with and
    // so nothing to ask.
    EXPECT_EQ(Run(MenuCommand::Exit), QStringList());
    EXPECT_FALSE(dialog_->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Drop

TEST_F(FileCommandsTest, DroppingThreeFilesLoadsOnlyTheFirstLocalOne) {
    StartInternal();
    const std::string first = WriteVxl("one.vxl", {{"COM_BPS", "1200"}});
    const std::string second = WriteVxl("two.vxl", {{"COM_BPS", "2400"}});
    const std::string secondBefore = ReadBytes(second);
    QMimeData data;
    // The first entry is not a local file and has to be passed over, which makes one.vxl the first
    // that counts. three.vxl does not exist, so trying to load it would add an error message to
    // the list.
    data.setUrls({QUrl(QStringLiteral("https://example.com/remote.vxl")),
                  QUrl::fromLocalFile(QString::fromStdString(first)),
                  QUrl::fromLocalFile(QString::fromStdString(second)),
                  QUrl::fromLocalFile(QString::fromStdString(Vxl("three.vxl")))});
    // Made here instead of through Run, because the load may start from the event loop after the
    // drop event has returned; the script has to be there until then.
    ModalScript script;
    // As the window system delivers a drop: the drag enters, then the files drop.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // QApplication hands a drop to the widget that accepted the drag before it, so the enter event
    // has to be sent first.
    QApplication::sendEvent(dialog_.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(RunUntil([] { return !CurrentConfigPath.empty(); }));
    // The path can be set before the last message is answered, so the test waits for both messages
    // before it compares them.
    EXPECT_TRUE(RunUntil([&] { return script.Seen().size() == 2; }));
    EXPECT_EQ(script.Seen(), (QStringList{kOpened, kNoPort}));
    EXPECT_EQ(CurrentConfigPath, first);
    EXPECT_EQ(CurrentSettings.COM_BPS, "1200");
    EXPECT_TRUE(PortDetailsConfigLoaded);
    EXPECT_EQ(ReadBytes(second), secondBefore);
}

// ---------------------------------------------------------------------------------------------
// Restore Defaults

struct RestoreCase {
    const char* name;
    const char* startDisp; // before the command; the defaults' is "ON"
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreDefaultsTest : public FileCommandsTest,
                            public testing::WithParamInterface<RestoreCase> {};

// The test first moves away from the defaults in each respect it checks: an open port, another
// speed, a line in the log, an open table and, in one case, an open screen. One command then has
// to undo all of it.
TEST_P(RestoreDefaultsTest, ClosesThePortAndTheWindowsLoadsTheDefaultsAndOpensTheScreen) {
    // The device runs before Start(), since start-up itself connects to the port. Its number 5 has
    // to match the COM5 in the settings.
    auto device = StartDevice(5);
    WriteIni({{"START_DISP", GetParam().startDisp}, {"COM_PORT", "COM5"}, {"COM_BPS", "4800"}});
    Start();
    ASSERT_TRUE(Session.connected);
    const bool screenBefore = std::string(GetParam().startDisp) == "ON";
    if (screenBefore) {
        // The screen is opened from the event loop after start-up, so both its window and its flag
        // are waited for.
        ASSERT_TRUE(RunUntil([&] {
            return !dialog_->Window(MenuCommand::TerminalScreen).isNull() && TerminalScreenOpen;
        }));
    }
    // A QPointer turns null when its window is deleted, which is how the old screen can be told
    // from the one opened later. In the "OFF" case it is null from the start.
    QPointer<QWidget> oldScreen = dialog_->Window(MenuCommand::TerminalScreen);
    // Without a line in the log, the count of 0 checked at the end would hold even if nothing had
    // been cleared.
    AppendLogLine(OperationLog, "old line\r");
    dialog_->MenuAction(MenuCommand::FunctionKeyTable)->trigger();
    QPointer<QWidget> table = dialog_->Window(MenuCommand::FunctionKeyTable);
    ASSERT_TRUE(FunctionKeyTableOpen);
    // The menu item is greyed on a later refresh, not by the command itself, hence the wait.
    ASSERT_TRUE(RunUntil([&] { return !Enabled(MenuCommand::FunctionKeyTable); }));

    const QStringList seen = Run(MenuCommand::RestoreDefaults);
    EXPECT_EQ(seen, (QStringList{kRestoreQuestion, kRestored, kNoPort}));
    EXPECT_FALSE(Session.connected);
    EXPECT_EQ(Session.handle, kNoPortHandle);
    // Raised for the windows of other kinds, which close on them when open.
    EXPECT_TRUE(PortNumberCloseRequest);
    EXPECT_TRUE(CommandFormatCloseRequest);
    EXPECT_TRUE(PortDetailsCloseRequest);
    EXPECT_TRUE(ScreenOptionCloseRequest);
    EXPECT_TRUE(MainOptionCloseRequest);
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(Status(), kInternal);
    EXPECT_EQ(CurrentSettings, DefaultSettingsRecord());
    // Read back from disk into a separate record: CurrentSettings could be right while the file is
    // not.
    SettingsRecord fromFile;
    EXPECT_EQ(LoadSettingsRecord(IniPath(), fromFile), 0);
    EXPECT_EQ(fromFile, DefaultSettingsRecord());

    // The table closes on its own after the request, so the command has returned before the window
    // is gone.
    EXPECT_TRUE(WaitForDeletion(table));
    EXPECT_FALSE(FunctionKeyTableOpen);
    if (screenBefore) {
        EXPECT_TRUE(WaitForDeletion(oldScreen));
    }
    // START_DISP is "ON" now: the screen stands open, its log cleared.
    ASSERT_TRUE(RunUntil([&] {
        return !dialog_->Window(MenuCommand::TerminalScreen).isNull() && TerminalScreenOpen;
    }));
    // The count alone is not enough: the reset request has to be lowered as well, or a later reset
    // would still be pending.
    EXPECT_TRUE(RunUntil([] { return OperationLog.LogLineCount == 0 && !TerminalResetRequest; }));
    EXPECT_TRUE(RunUntil([&] { return Enabled(MenuCommand::FunctionKeyTable); }));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (NONE)"));
}

// With "ON" an open screen has to be replaced by a new one; with "OFF" a screen has to appear
// where there was none.
const RestoreCase kRestoreCases[] = {{"ScreenOpenBefore", "ON"}, {"ScreenClosedBefore", "OFF"}};

INSTANTIATE_TEST_SUITE_P(Cases, RestoreDefaultsTest, testing::ValuesIn(kRestoreCases),
                         [](const testing::TestParamInfo<RestoreCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FileCommandsTest, RestoreDefaultsCancelledChangesNothing) {
    StartInternal({{"COM_BPS", "4800"}});
    const std::string before = ReadBytes(IniPath());
    EXPECT_EQ(Run(MenuCommand::RestoreDefaults,
                  {{QStringLiteral("restore the default"), QStringLiteral("cancelButton")}}),
              QStringList{kRestoreQuestion});
    EXPECT_EQ(ReadBytes(IniPath()), before);
    // The close requests are raised after the question is agreed to, so an open table would
    // survive the Cancel.
    EXPECT_FALSE(FunctionKeyTableCloseRequest);
    EXPECT_EQ(CurrentSettings.COM_BPS, "4800");
}

TEST_F(FileCommandsTest, RestoreDefaultsThatCannotWriteTheFileSaysSoAndRunsOnTheDefaults) {
    StartInternal({{"COM_BPS", "4800"}});
    const std::string before = ReadBytes(IniPath());
    QStringList seen;
    {
        const FileSizeLimit full(64);
        seen = Run(MenuCommand::RestoreDefaults);
    }
    // Stops the test before the list is indexed, since reading past its end is not allowed.
    ASSERT_EQ(seen.size(), 4) << seen.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(seen[0], kRestoreQuestion);
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral("[Vexal : Error] The settings file cannot be "
                                                  "written:\n") +
                                   QString::fromStdString(IniPath())))
        << seen[1].toStdString();
    // EFBIG is the error of a write past the file size limit. Its text comes from strerror because
    // the wording belongs to the system.
    EXPECT_TRUE(seen[1].contains(QString::fromUtf8(std::strerror(EFBIG))))
        << "the box gives the write's own reason: " << seen[1].toStdString();
    EXPECT_EQ(seen[2], kRestored);
    EXPECT_EQ(seen[3], kNoPort);
    EXPECT_EQ(ReadBytes(IniPath()), before) << "the old file stays whole";
    // Memory and disk differ from here on: the program runs on the defaults while the file still
    // holds 4800.
    EXPECT_EQ(CurrentSettings, DefaultSettingsRecord());
    EXPECT_TRUE(CurrentConfigPath.empty());
}

// As an ordinary user: root reads a file of mode 0200.
TEST_F(FileCommandsTest, RestoreDefaultsOverAnUnreadableFileSaysTheDefaultsAreWrittenAndInForce) {
    StartInternal({{"COM_BPS", "4800"}});
    // The owner may write the file but not read it, so the defaults can be written and then not
    // read back.
    ASSERT_EQ(chmod(IniPath().c_str(), 0200), 0);
    // Done before the change of user below, while the test still has the rights to hand the folder
    // over.
    ASSERT_TRUE(HandToOrdinaryUser(temp_.path()));
    QStringList seen;
    {
        const OrdinaryUserScope ordinary;
        // Under root the file would be readable and no warning would appear, so the test stops if
        // the change of user did not take.
        ASSERT_TRUE(ordinary.Active());
        seen = Run(MenuCommand::RestoreDefaults);
    }
    ASSERT_EQ(seen.size(), 4) << seen.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(seen[1], QStringLiteral("[Vexal : Warning] The default settings are written to the "
                                      "settings file:\n") +
                           QString::fromStdString(IniPath()) +
                           QStringLiteral("\nand are in force, but the file cannot be read "
                                          "(Permission denied): changes made now are not saved "
                                          "in it."));
    EXPECT_EQ(seen[2], kRestored);
    // Made readable again so that the comparison below can read it.
    chmod(IniPath().c_str(), 0600);
    // The reference is written by the program's own function, so the comparison holds when the
    // defaults change.
    const std::string defaults = temp_.file("defaults.ini");
    ASSERT_TRUE(WriteDefaultSettingsFile(defaults));
    EXPECT_EQ(ReadBytes(IniPath()), ReadBytes(defaults));
    EXPECT_EQ(CurrentSettings, DefaultSettingsRecord());
}

} // namespace
