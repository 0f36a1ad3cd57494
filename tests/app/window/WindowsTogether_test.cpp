// Every window of the program open at once on the real main window after a real start-up, each
// opened through its menu command, with devsim devices as the ports: Restore Defaults closes the
// windows that show settings and leaves the COM port settings windows; a configuration file
// opened with File > Open shows its values in every window still open.
#include "AppWindowTest.h"
#include "app/CVexalDlg.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The windows that the menu opens one of, each with its command, its open flag and the main
// window's pointer to it.
struct SingleWindow {
    const char* name;
    MenuCommand command;
    bool* openFlag;
};

const SingleWindow kSingleWindows[] = {
    {"function key table", MenuCommand::FunctionKeyTable, &FunctionKeyTableOpen},
    {"command format", MenuCommand::CommandFormat, &CommandFormatOpen},
    {"terminal screen option", MenuCommand::ScreenOption, &ScreenOptionOpen},
    {"main dialog option", MenuCommand::MainOption, &MainOptionOpen},
    {"COM port number", MenuCommand::PortNumber, &PortNumberOpen},
    {"detailed COM port list", MenuCommand::PortDetails, &PortDetailsOpen},
};

class WindowsTogetherTest : public AppWindowTest {
protected:
    void TearDown() override {
        CloseOtherWindows();
        AppWindowTest::TearDown();
    }

    // Runs the menu command with every message answered; the messages it showed.
    QStringList Run(MenuCommand command) {
        ModalScript script;
        dialog_->MenuAction(command)->trigger();
        return script.Seen();
    }

    QWidget* Kept(const SingleWindow& window) const {
        return dialog_->Window(window.command).data();
    }

    // Starts connected to COM5 with the terminal screen open, then opens every window through
    // its menu command, two COM port settings windows among them.
    void StartWithEveryWindow(std::map<std::string, std::string> values = {}) {
        values.emplace("COM_PORT", "COM5");
        values.emplace("COM_BPS", "4800");
        WriteIni(values);
        Start();
        ASSERT_TRUE(dialog_->StartupCompleted());
        ASSERT_TRUE(Session.connected);
        ASSERT_TRUE(
            RunUntil([&] { return !dialog_->Window(MenuCommand::TerminalScreen).isNull(); }));
        for (const SingleWindow& window : kSingleWindows) {
            SCOPED_TRACE(window.name);
            EXPECT_TRUE(Run(window.command).isEmpty());
            ASSERT_NE(Kept(window), nullptr);
            EXPECT_TRUE(Kept(window)->isVisible());
            EXPECT_TRUE(*window.openFlag);
        }
        for (int i = 0; i < 2; ++i) {
            Run(MenuCommand::PortSettings);
            portSettings_.push_back(dialog_->Window(MenuCommand::PortSettings));
        }
        ASSERT_NE(portSettings_[0], portSettings_[1]);
        // Every window has had its first tick.
        ASSERT_TRUE(NextTick());
    }

    std::vector<QPointer<QWidget>> portSettings_;
};

TEST_F(WindowsTogetherTest, RestoreDefaultsClosesEveryWindowButThePortSettingsWithinItsTick) {
    auto device = StartDevice(5);
    StartWithEveryWindow({{"BK_COLOR", "BLACK"}, {"MEM2", "ECHO three"}});
    std::vector<QPointer<QWidget>> before;
    for (const SingleWindow& window : kSingleWindows) {
        before.emplace_back(Kept(window));
    }
    const QPointer<QWidget> oldScreen = dialog_->Window(MenuCommand::TerminalScreen);

    const QStringList seen = Run(MenuCommand::RestoreDefaults);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("[Vexal : Confirmation] Are you sure you want to "
                                                "restore the default settings?"),
                                 QStringLiteral("[Vexal : Infomation] Loaded the initial default "
                                                "settings."),
                                 QStringLiteral("[Vexal : Information] COM port is undefined. / "
                                                "Sellect a COM port to connect.")}));
    // The close requests were served while the messages were shown, or are on the next tick.
    ASSERT_TRUE(NextTick());
    for (std::size_t i = 0; i < std::size(kSingleWindows); ++i) {
        const SingleWindow& window = kSingleWindows[i];
        SCOPED_TRACE(window.name);
        EXPECT_TRUE(before[i].isNull() || !before[i]->isVisible());
        EXPECT_TRUE(WaitForDeletion(before[i]));
        EXPECT_FALSE(*window.openFlag);
    }
    EXPECT_TRUE(WaitForDeletion(oldScreen));
    for (const QPointer<QWidget>& window : portSettings_) {
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
    }

    EXPECT_EQ(CurrentSettings, DefaultSettingsRecord());
    EXPECT_FALSE(Session.connected);
    EXPECT_TRUE(CurrentConfigPath.empty());
    // START_DISP is "ON" among the defaults: a new terminal screen stands open.
    ASSERT_FALSE(dialog_->Window(MenuCommand::TerminalScreen).isNull());
    EXPECT_TRUE(dialog_->Window(MenuCommand::TerminalScreen)->isVisible());
    EXPECT_TRUE(TerminalScreenOpen);

    // Each window opens again from its menu and stays: no close request is left over for it.
    for (const SingleWindow& window : kSingleWindows) {
        SCOPED_TRACE(window.name);
        Run(window.command);
        ASSERT_NE(Kept(window), nullptr);
    }
    ASSERT_TRUE(NextTick());
    ASSERT_TRUE(NextTick());
    for (const SingleWindow& window : kSingleWindows) {
        SCOPED_TRACE(window.name);
        ASSERT_NE(Kept(window), nullptr);
        EXPECT_TRUE(Kept(window)->isVisible());
        EXPECT_TRUE(*window.openFlag);
    }
}

template <class Control> Control* Find(QWidget* window, const char* name) {
    return window == nullptr ? nullptr : window->findChild<Control*>(QString::fromLatin1(name));
}

bool Checked(QWidget* window, const char* radio) {
    const auto* button = Find<QRadioButton>(window, radio);
    return button != nullptr && button->isChecked();
}

// The detailed list's row that names port is the one marked.
bool MarksPort(QWidget* list, const QString& port) {
    if (list == nullptr) {
        return false;
    }
    for (int row = 1; row <= 30; ++row) {
        const auto* text = Find<QLabel>(list, ("rowText" + std::to_string(row)).c_str());
        const auto* radio = Find<QRadioButton>(list, ("rowRadio" + std::to_string(row)).c_str());
        if (text != nullptr && radio != nullptr &&
            text->text().contains(QStringLiteral("(") + port + QStringLiteral(")"))) {
            return radio->isChecked();
        }
    }
    return false;
}

QColor ScreenBackground(QWidget* screen) {
    return screen == nullptr ? QColor() : screen->grab().toImage().pixelColor(4, 4);
}

TEST_F(WindowsTogetherTest, AFileOpenedShowsItsValuesInEveryOpenWindow) {
    auto first = StartDevice(5);
    auto second = StartDevice(6);
    StartWithEveryWindow();
    ASSERT_NE(ScreenBackground(dialog_->Window(MenuCommand::TerminalScreen)), QColor(Qt::black));
    ASSERT_FALSE(Checked(Kept(kSingleWindows[3]), "radioTopRight"));

    const std::string vxl = temp_.file("loaded.vxl");
    WriteBytes(vxl, IniBytes({{"COM_PORT", "COM6"},
                              {"DELIMITER", "CRLF"},
                              {"BK_COLOR", "BLACK"},
                              {"MAIN_POS", "TR"},
                              {"MEM2", "ECHO loaded"}}));
    {
        FileDialogAnswer answer(QString::fromStdString(vxl));
        const QStringList seen = Run(MenuCommand::Open);
        EXPECT_TRUE(
            seen.contains(QStringLiteral("[Vexal : Infomation] VXL file was opened successfully.")))
            << seen.join(QStringLiteral("\n")).toStdString();
    }
    ASSERT_EQ(CurrentConfigPath, vxl);
    ASSERT_TRUE(Session.connected);

    QWidget* table = dialog_->Window(MenuCommand::FunctionKeyTable);
    QWidget* format = dialog_->Window(MenuCommand::CommandFormat);
    QWidget* screenOption = dialog_->Window(MenuCommand::ScreenOption);
    QWidget* mainOption = dialog_->Window(MenuCommand::MainOption);
    QWidget* portNumber = dialog_->Window(MenuCommand::PortNumber);
    QWidget* portDetails = dialog_->Window(MenuCommand::PortDetails);
    const struct {
        const char* what;
        std::function<bool()> shown;
    } checks[] = {
        {"function key F3",
         [&] {
             const auto* field = Find<QLineEdit>(table, "editF3");
             return field != nullptr && field->text() == QStringLiteral("ECHO loaded");
         }},
        {"delimiter", [&] { return Checked(format, "radioCRLF"); }},
        {"background colour option", [&] { return Checked(screenOption, "radioBlack"); }},
        {"main window place", [&] { return Checked(mainOption, "radioTopRight"); }},
        {"port number",
         [&] {
             const auto* list = Find<QComboBox>(portNumber, "portList");
             return list != nullptr && list->currentText() == QStringLiteral("COM6");
         }},
        {"detailed list mark", [&] { return MarksPort(portDetails, QStringLiteral("COM6")); }},
        {"terminal screen colour",
         [&] {
             return ScreenBackground(dialog_->Window(MenuCommand::TerminalScreen)) ==
                    QColor(Qt::black);
         }},
        {"terminal screen caption",
         [&] {
             return !dialog_->Window(MenuCommand::TerminalScreen).isNull() &&
                    dialog_->Window(MenuCommand::TerminalScreen)
                        ->windowTitle()
                        .contains(QStringLiteral("(COM6)"));
         }},
        {"main window title",
         [&] { return dialog_->windowTitle() == QStringLiteral("Vexal   (COM6)"); }},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.what);
        EXPECT_TRUE(RunUntil(check.shown, 3000));
    }
}

} // namespace
