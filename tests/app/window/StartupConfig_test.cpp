// Start-up branches: each initial settings file and command-line file case with the exact
// messages the user sees, in order, and what is left on disk and in memory.
#include "AppWindowTest.h"
#include "OrdinaryUser.h"

#include "app/CVexalDlg.h"
#include "app/DisplayText.h"
#include "app/StartupConfig.h"
#include "app/StartupFiles.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QLabel>
#include <QScreen>

#include <filesystem>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kSplash = QStringLiteral("[splash]");
const QString kNoPort =
    QStringLiteral("[Vexal : Information] COM port is undefined. / Sellect a COM port to connect.");
const QString kDefaultsWarning(const char* first) {
    return QStringLiteral("[Vexal : Warning] ") + QString::fromLatin1(first) +
           QStringLiteral(" / Starting with default settings.");
}
const QString kLoading = QStringLiteral("[Vexal : Infomation] Loading user difinition file.");
const QString kInternalMode =
    QStringLiteral("[Vexal : Infomation] Starting in internal configuration mode.");
const QString kOpened = QStringLiteral("[Vexal : Infomation] VXL file was opened successfully.");

std::string Quoted(const std::string& path) {
    return "\"/usr/bin/vexal\" \"" + path + "\"";
}

class StartupConfigTest : public AppWindowTest {
protected:
    QString Status() const {
        return dialog_->findChild<QLabel*>(QStringLiteral("statusText"))->text();
    }
};

struct InitialFileCase {
    const char* name;
    std::string bytes; // empty: no file
    QStringList messages;
};

// Test logs name the case, not its bytes.
void PrintTo(const InitialFileCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kPadded16384 = [] {
    std::string bytes = IniBytes({});
    return bytes + std::string(16384 - bytes.size(), 'x');
}();

const InitialFileCase kInitialCases[] = {
    {"NoFile", "", {kSplash, kDefaultsWarning("Initial settings file not found."), kNoPort}},
    {"Invalid",
     "\xEF\xBB\xBF.VER=Vexal  (Ver. 1.00)\r\n.BEGIN\r\nCOM_PORT=NONE\r\n",
     {kSplash, kDefaultsWarning("Initial file is invalid."), kNoPort}},
    {"Outdated",
     SettingsFileBytes(DefaultLinesWith("MARK_COLOR", "<drop>") + "OLD_KEY=1\n"),
     {kSplash,
      QStringLiteral("[Vexal : Warning] Initial file version is different or corrupt. / Updating "
                     "configuration settings."),
      kNoPort}},
    {"InvalidComPort",
     IniBytes({{"COM_PORT", "COM1234"}}),
     {kSplash, kDefaultsWarning("Defined port name is invalid."), kNoPort}},
    {"OneByteOversizedIsDeleted",
     kPadded16384 + "x",
     {kSplash, kDefaultsWarning("Initial settings file not found."), kNoPort}},
    {"ExactlyTheLimitStays", kPadded16384, {kSplash, kNoPort}},
    {"OldLayoutIsDeleted",
     "\xEF\xBB\xBFSTARTUP_STATE=1\r\n.BEGIN\r\n.END\r\n",
     {kSplash, kDefaultsWarning("Initial settings file not found."), kNoPort}},
    {"Good", IniBytes({}), {kSplash, kNoPort}},
};

class InitialFileTest : public StartupConfigTest,
                        public testing::WithParamInterface<InitialFileCase> {};

TEST_P(InitialFileTest, ShowsItsMessagesAndEndsWithAUsableFile) {
    const InitialFileCase& c = GetParam();
    if (!c.bytes.empty()) {
        MakeConfigFolder();
        WriteBytes(IniPath(), c.bytes);
    }
    EXPECT_EQ(Start(), c.messages);
    ASSERT_TRUE(dialog_->StartupCompleted());
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(IniPath(), diff), 0) << "the file is usable afterwards";
    EXPECT_EQ(CurrentSettings.COM_PORT, "NONE");
    EXPECT_EQ(CurrentSettings.MEM[9], "function-10");
    EXPECT_EQ(SettingsFilePath, IniPath());
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(Status(), QStringLiteral("[ Internal Configuration State ]"));
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (NONE)"));
}

INSTANTIATE_TEST_SUITE_P(Cases, InitialFileTest, testing::ValuesIn(kInitialCases),
                         [](const testing::TestParamInfo<InitialFileCase>& info) {
                             return std::string(info.param.name);
                         });

// MARK_COLOR is missing from the block, but its key text stands in a function key's value, so the
// store will not add it: the file is written anew from its values, with the user's settings.
TEST_F(StartupConfigTest, OutdatedFileTheUpgradeCannotCompleteStillLoadsItsSettings) {
    MakeConfigFolder();
    std::string lines = DefaultLinesWith("MARK_COLOR", "<drop>");
    lines.replace(lines.find("MEM0=function-1"), 15, "MEM0=MARK_COLOR=RED");
    lines.replace(lines.find("COM_BPS=9600"), 12, "COM_BPS=19200");
    WriteBytes(IniPath(), SettingsFileBytes(lines));
    EXPECT_EQ(Start(), (QStringList{kSplash,
                                    QStringLiteral("[Vexal : Warning] Initial file version is "
                                                   "different or corrupt. / Updating "
                                                   "configuration settings."),
                                    kNoPort}));
    EXPECT_TRUE(dialog_->StartupCompleted());
    EXPECT_EQ(CurrentSettings.COM_BPS, "19200") << "the user's settings, not the defaults";
    EXPECT_EQ(CurrentSettings.MEM[0], "MARK_COLOR=RED");
}

// ".END" above ".BEGIN": the block is empty and every key stands elsewhere in the file, so no
// key can be added. The file is written anew from its values; the warning comes once.
TEST_F(StartupConfigTest, FileWithEndAboveBeginIsRepairedOnce) {
    MakeConfigFolder();
    std::string bytes = IniBytes({{"COM_BPS", "19200"}});
    bytes.replace(bytes.find(".BEGIN"), 6, ".END\r\n.BEGIN");
    WriteBytes(IniPath(), bytes);
    const QString repaired = QStringLiteral("[Vexal : Warning] Initial file version is different "
                                            "or corrupt. / Updating configuration settings.");
    EXPECT_EQ(Start(), (QStringList{kSplash, repaired, kNoPort}));
    EXPECT_EQ(CurrentSettings.COM_BPS, "19200");
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(IniPath(), diff), 0);

    dialog_->StopMainTimer();
    dialog_.reset();
    EXPECT_EQ(Start(), (QStringList{kSplash, kNoPort})) << "the next start finds it current";
    EXPECT_EQ(CurrentSettings.COM_BPS, "19200");
}

// A writer killed between creating its temporary file and the rename leaves the file behind;
// start-up removes those of processes that no longer run, and only those.
TEST_F(StartupConfigTest, StartUpRemovesTemporaryFilesOfWritersThatNoLongerRun) {
    WriteIni({});
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string stale = ConfigFolder() + ".vexal-" + std::to_string(gone) + "-0-1.tmp";
    const std::string running = ConfigFolder() + ".vexal-" + std::to_string(getpid()) + "-7-1.tmp";
    WriteBytes(stale, "half");
    WriteBytes(running, "being written");
    Start();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(running));
}

TEST_F(StartupConfigTest, MissingFoldersAreCreatedWithTheDefaultFile) {
    ASSERT_FALSE(std::filesystem::exists(temp_.file("config")));
    Start();
    EXPECT_TRUE(std::filesystem::is_directory(temp_.file("config/Vornik/Vexal")));
    EXPECT_EQ(ReadBytes(IniPath()).size(), 482u) << "the default file, byte for byte in size";
}

TEST_F(StartupConfigTest, UnwritableFolderGivesOneClearMessageAndRunsOnDefaults) {
    std::filesystem::create_directories(temp_.file("config"));
    WriteBytes(temp_.file("config/Vornik"), "a file where the folder should be");
    const QStringList seen = Start();
    ASSERT_EQ(seen.size(), 3) << seen.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(seen[0], kSplash);
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral("[Vexal : Error] The settings file cannot be "
                                                  "written:\n") +
                                   QString::fromStdString(IniPath())))
        << seen[1].toStdString();
    EXPECT_EQ(seen[2], kNoPort) << "no misleading warnings in between";
    EXPECT_EQ(CurrentSettings.COM_BPS, "9600") << "the defaults are in memory";
    EXPECT_EQ(CurrentSettings.START_DISP, "ON");
    EXPECT_TRUE(dialog_->StartupCompleted());
}

// The user's own file at mode 0200 (write-only) exists but cannot be read: it is never replaced
// by the defaults; one error box names it and the reason, and the defaults run in memory.
TEST_F(StartupConfigTest, InitialFileThatCannotBeReadIsKeptAndTheDefaultsRun) {
    WriteIni({{"COM_PORT", "COM20"}, {"COM_BPS", "19200"}});
    const std::string before = ReadBytes(IniPath());
    ASSERT_EQ(chmod(IniPath().c_str(), 0200), 0);
    QStringList seen;
    {
        ASSERT_TRUE(HandToOrdinaryUser(temp_.path()));
        const OrdinaryUserScope user;
        ASSERT_TRUE(user.Active());
        seen = Start();
    }
    ASSERT_EQ(seen.size(), 3) << seen.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(seen[0], kSplash);
    // The program's error box with its caption and two lines, as every other error.
    EXPECT_EQ(seen[1], QStringLiteral("[Vexal : Error   ] Cannot read ") +
                           QString::fromStdString(IniPath()) +
                           QStringLiteral(" (Permission denied). / Starting with default "
                                          "settings; changes are not saved."));
    EXPECT_EQ(seen[2], kNoPort) << "no invalid-file or invalid-port warnings";
    EXPECT_EQ(CurrentSettings, DefaultSettingsRecord()) << "never empty settings";
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Vexal   (NONE)"));
    ASSERT_EQ(chmod(IniPath().c_str(), 0600), 0);
    EXPECT_EQ(ReadBytes(IniPath()), before) << "the user's settings are still there";
}

TEST_F(StartupConfigTest, CommandLineFileIsLoadedAndNamedInTheStatusLine) {
    const std::string file = temp_.file("my configs/bench.vxl");
    std::filesystem::create_directories(temp_.file("my configs"));
    WriteBytes(file, IniBytes({{"MAIN_POS", "TR"}, {"COM_BPS", "19200"}}));
    // "COM port is undefined." once, from loading the file, not again from the start-up connect.
    EXPECT_EQ(Start(Quoted(file)), (QStringList{kSplash, kLoading, kOpened, kNoPort}));
    EXPECT_EQ(CurrentConfigPath, file);
    EXPECT_EQ(CurrentSettings.COM_BPS, "19200");
    EXPECT_TRUE(CompareTextFiles(file, IniPath())) << "the working copy is the file";
    EXPECT_EQ(Status(), QStringLiteral("( /tm.../bench.vxl )"));
}

// A name too wide for the status line: the line keeps its brackets, the start of the path and
// the end of the name, and loses the middle of the name; its tooltip is the whole path.
TEST_F(StartupConfigTest, ALongFileNameIsCutInItsMiddleAndTheTooltipIsThePath) {
    // 40 characters, wide ones: too wide for the line in any font.
    const std::string name = std::string(34, 'W') + "-A.vxl";
    const std::string file = temp_.file(name);
    WriteBytes(file, IniBytes({}));
    EXPECT_EQ(Start(Quoted(file)), (QStringList{kSplash, kLoading, kOpened, kNoPort}));
    const QLabel* line = dialog_->findChild<QLabel*>(QStringLiteral("statusText"));
    ASSERT_NE(line, nullptr);
    const QString shown = line->text();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width())
        << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("( /tm.../..."))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("W-A.vxl )"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(line->toolTip(), QString::fromStdString(file));
    EXPECT_EQ(dialog_->StatusText,
              QString::fromStdString("( " + ShortenPathForDisplay(file) + " )"))
        << "the status text itself is as it was";
}

struct BadFileCase {
    const char* name;
    std::string bytes; // empty: no file
    QString error;
};

// Test logs name the case, not its bytes.
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

const BadFileCase kBadFileCases[] = {
    {"Missing", "",
     QStringLiteral(
         "[Vexal : Error   ] VXL file was not found. / Failed to load settings from VXL file.")},
    {"TooLarge", ".BEGIN\n.END\n" + std::string(102400, 'x'),
     QStringLiteral("[Vexal : Error   ] Invalid file format. / Could not load file contents.")},
    // Small enough for the pre-check, too large for a settings file.
    {"LargerThanASettingsFile", IniBytes({}) + std::string(20000, 'x'),
     QStringLiteral("[Vexal : Error   ] Config file is invalid. / Click \"OK\" to quit loading.")},
    {"WithoutMarkers", "COM_PORT=COM3\n",
     QStringLiteral("[Vexal : Error   ] Invalid file format. / Could not load file contents.")},
};

class BadCommandLineFileTest : public StartupConfigTest,
                               public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadCommandLineFileTest, IsRefusedAndStartsInternally) {
    WriteIni({{"COM_BPS", "4800"}});
    const std::string before = ReadBytes(IniPath());
    const std::string file = temp_.file("bad.vxl");
    if (!GetParam().bytes.empty()) {
        WriteBytes(file, GetParam().bytes);
    }
    EXPECT_EQ(Start(Quoted(file)),
              (QStringList{kSplash, kLoading, GetParam().error, kInternalMode, kNoPort}));
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(ReadBytes(IniPath()), before) << "the working copy is untouched";
    EXPECT_EQ(CurrentSettings.COM_BPS, "4800");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLineFileTest, testing::ValuesIn(kBadFileCases),
                         [](const testing::TestParamInfo<BadFileCase>& info) {
                             return std::string(info.param.name);
                         });

const QString kNeedsUpdate = QStringLiteral(
    "[Vexal : Confirmation] The config file needs to be updated.  / Is it OK to proceed?");

TEST_F(StartupConfigTest, OutdatedCommandLineFileWithOkIsUpgradedAndLoaded) {
    const std::string file = temp_.file("old.vxl");
    WriteBytes(file, SettingsFileBytes(DefaultLinesWith("MARK_COLOR", "<drop>")));
    EXPECT_EQ(Start(Quoted(file)),
              (QStringList{kSplash, kLoading, kNeedsUpdate,
                           QStringLiteral("[Vexal : Information] Configuration file is updated."),
                           kOpened, kNoPort}));
    EXPECT_EQ(CurrentConfigPath, file);
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(file, diff), 0) << "the file itself was brought up to date";
}

TEST_F(StartupConfigTest, OutdatedCommandLineFileWithCancelLeavesTheInternalState) {
    WriteIni({{"COM_BPS", "4800"}});
    const std::string before = ReadBytes(IniPath());
    const std::string file = temp_.file("old.vxl");
    const std::string oldBytes = SettingsFileBytes(DefaultLinesWith("MARK_COLOR", "<drop>"));
    WriteBytes(file, oldBytes);
    EXPECT_EQ(Start(Quoted(file),
                    {{QStringLiteral("needs to be updated"), QStringLiteral("cancelButton")}}),
              (QStringList{kSplash, kLoading, kNeedsUpdate, kInternalMode, kNoPort}));
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(ReadBytes(IniPath()), before);
    EXPECT_EQ(ReadBytes(file), oldBytes) << "a refused update leaves the file alone";
    EXPECT_EQ(Status(), QStringLiteral("[ Internal Configuration State ]"));
}

TEST_F(StartupConfigTest, CommandLineFileWithInvalidPortPutsTheWorkingCopyBack) {
    WriteIni({{"COM_BPS", "4800"}});
    const std::string before = ReadBytes(IniPath());
    const std::string file = temp_.file("badport.vxl");
    WriteBytes(file, IniBytes({{"COM_PORT", "COM-1"}}));
    EXPECT_EQ(Start(Quoted(file)),
              (QStringList{kSplash, kLoading,
                           QStringLiteral("[Vexal : Error   ] Invalid file format. / Could not "
                                          "load file contents."),
                           kInternalMode, kNoPort}));
    EXPECT_EQ(ReadBytes(IniPath()), before);
    EXPECT_EQ(CurrentSettings.COM_BPS, "4800");
}

// On a first start there is no working copy to put back: the failed copy goes again, so the
// start-up finds no file (not an empty, invalid one) and the settings are the defaults.
TEST_F(StartupConfigTest, CommandLineFileWithInvalidPortOnAFirstStartLeavesNoWorkingCopy) {
    const std::string file = temp_.file("badport.vxl");
    WriteBytes(file, IniBytes({{"COM_PORT", "COM-1"}, {"COM_BPS", "19200"}}));
    EXPECT_EQ(Start(Quoted(file)),
              (QStringList{kSplash, kLoading,
                           QStringLiteral("[Vexal : Error   ] Invalid file format. / Could not "
                                          "load file contents."),
                           kDefaultsWarning("Initial settings file not found."), kInternalMode,
                           kNoPort}));
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(CurrentSettings.COM_BPS, "9600");
    EXPECT_EQ(CurrentSettings.COM_PORT, "NONE");
    SettingsFileDiff diff;
    EXPECT_EQ(CheckSettingsFile(IniPath(), diff), 0);
}

TEST_F(StartupConfigTest, FailedLoadWithoutAWorkingCopyKeepsTheSettingsInForce) {
    MakeConfigFolder();
    CurrentSettings = DefaultSettingsRecord();
    CurrentSettings.COM_BPS = "4800";
    const std::string file = temp_.file("badport.vxl");
    WriteBytes(file, IniBytes({{"COM_PORT", "COM-1"}, {"COM_BPS", "19200"}}));
    ModalScript script;
    EXPECT_TRUE(LoadConfigFile(IniPath(), file, nullptr).empty());
    EXPECT_EQ(script.Seen(), QStringList{QStringLiteral("[Vexal : Error   ] Invalid file format. / "
                                                        "Could not load file contents.")});
    EXPECT_EQ(CurrentSettings.COM_BPS, "4800");
    EXPECT_EQ(CurrentSettings.COM_PORT, "NONE");
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(StartupConfigTest, WorkingCopyThatCannotBeReplacedIsReportedOnce) {
    MakeConfigFolder();
    std::filesystem::create_directory(IniPath()); // a folder where the file should be
    const std::string file = temp_.file("good.vxl");
    WriteBytes(file, IniBytes({{"COM_BPS", "19200"}}));
    const QStringList seen = Start(Quoted(file));
    ASSERT_EQ(seen.size(), 6) << seen.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(seen[2], QStringLiteral("[Vexal : Error   ] Destination folder error! / Could not "
                                      "open the VXL file."));
    EXPECT_TRUE(seen[3].startsWith(QStringLiteral("[Vexal : Error] The settings file cannot be "
                                                  "written:")))
        << seen[3].toStdString();
    EXPECT_EQ(seen[4], kInternalMode);
    EXPECT_EQ(seen[5], kNoPort);
    EXPECT_TRUE(CurrentConfigPath.empty());
    EXPECT_EQ(CurrentSettings.COM_BPS, "9600") << "defaults in memory, not the file's 19200";
}

TEST_F(StartupConfigTest, MainPosPlacesTheWindow) {
    WriteIni({{"MAIN_POS", "TR"}});
    Start();
    const int screen = dialog_->screen()->geometry().width();
    // Before it is first shown a window has no frame yet, so its outer width may still be its
    // client width when it is placed.
    const int left = dialog_->frameGeometry().left();
    const int byFrame = static_cast<int>((screen - dialog_->frameGeometry().width()) * 0.98);
    const int byClient = static_cast<int>((screen - dialog_->width()) * 0.98);
    EXPECT_TRUE(left == byFrame || left == byClient) << left << " " << byFrame << " " << byClient;
    EXPECT_GT(left, screen / 2) << "top right";
}

TEST_F(StartupConfigTest, StartDispRaisesTheOpenOrTheCloseRequest) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    EXPECT_TRUE(TerminalCloseRequest);
    EXPECT_FALSE(TerminalOpenRequest);
}

} // namespace
