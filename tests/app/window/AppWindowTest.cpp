/*
 * Runs the real main dialog in tests, with its settings, runtime and device folders moved into a
 * temporary folder. AppWindowTest prepares these places, starts the dialog and takes it down
 * again. A modal window blocks the code that opened it, so ModalScript answers from a timer, which
 * still fires inside the modal window's own event loop, and notes what it saw. Device runs a
 * simulated serial device that is entered in the port table under the settings folder.
 */
#include "AppWindowTest.h"

#include "app/CVexalDlg.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace {

// Gives a window's text as one line, which replies are matched against and tests compare. Empty
// labels are left out, so no stray " / " appears.
QString LinesOf(QWidget* window) {
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        return box->text();
    }
    // Message windows: the middle line, then the upper and lower lines; others: every label.
    QStringList lines;
    const char* ordered[] = {"messageLine", "middleLine", "upperLine", "lowerLine"};
    // Set as soon as one of the named labels exists, even if it is empty, so a message window
    // without text gives an empty string and not a list of its other labels.
    bool messageWindow = false;
    for (const char* name : ordered) {
        if (auto* label = window->findChild<QLabel*>(QString::fromLatin1(name))) {
            messageWindow = true;
            if (!label->text().isEmpty()) {
                lines << label->text();
            }
        }
    }
    if (!messageWindow) {
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                lines << label->text();
            }
        }
    }
    return lines.join(QStringLiteral(" / "));
}

// Windows that need no click. The name is compared exactly, so a class derived from one of these
// would be treated as needing an answer.
bool ClosesByItself(const QWidget* window) {
    const QByteArray name = window->metaObject()->className();
    return name == "CSplashPage" || name == "COneshotMsgPos";
}

} // namespace

// Polling starts at once, so the script must exist before the code that opens the first modal
// window runs.
ModalScript::ModalScript(std::vector<Reply> replies) : replies_(std::move(replies)) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
}

ModalScript::~ModalScript() {
    poll_.stop();
}

// Leaves out the splash page and the windows with this title, so a test can compare just the rest.
// The title's spelling has to match the one the program shows.
QStringList ModalScript::Answered() const {
    QStringList answered;
    for (const QString& line : seen_) {
        if (line != QStringLiteral("[splash]") &&
            !line.startsWith(QStringLiteral("[Vexal : Infomation]"))) {
            answered << line;
        }
    }
    return answered;
}

void ModalScript::Poll() {
    // A click runs program code that may process events, and then the timer can fire again in the
    // middle of this answer.
    if (busy_) {
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    // A window can stay modal for a few ticks after its click, and it must not be noted or clicked
    // twice. The entries are QPointers, which become null when their window is destroyed, so a
    // later window at the same address isn't taken for an old one.
    for (const QPointer<QWidget>& done : handled_) {
        if (done == modal) {
            return;
        }
    }
    busy_ = true;
    handled_ << QPointer<QWidget>(modal);
    const QString lines = LinesOf(modal);
    if (QByteArray(modal->metaObject()->className()) == "CSplashPage") {
        seen_ << QStringLiteral("[splash]");
    } else {
        // Noted before the click, because the click may close the window and destroy its labels.
        seen_ << QStringLiteral("[") + modal->windowTitle() + QStringLiteral("] ") + lines;
    }
    if (!ClosesByItself(modal)) {
        // The OK button is pressed unless a reply fits. The first reply whose text occurs in the
        // lines wins, so a narrow one has to stand before a broad one.
        QString button = QStringLiteral("okButton");
        for (const Reply& reply : replies_) {
            if (lines.contains(reply.whenShown)) {
                button = reply.button;
                break;
            }
        }
        if (auto* target = modal->findChild<QPushButton*>(button)) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else {
            ADD_FAILURE() << "no button " << button.toStdString() << " in " << lines.toStdString();
            // Closing the window after the failure lets the blocked code go on, so the test fails
            // and doesn't hang.
            modal->close();
        }
    }
    busy_ = false;
}

Device::Device(const std::string& link, const std::string& table, int comNumber) {
    ready_ = process_.start({"--link", link, "--table", table, "--com", std::to_string(comNumber)});
}

Device::~Device() {
    Stop();
}

// The folders and variables must be in place before the dialog is built, because its start reads
// them.
void AppWindowTest::SetUp() {
    UiTest::SetUp();
    const std::string config = temp_.file("config");
    const std::string runtime = temp_.file("run");
    std::filesystem::create_directories(runtime);
    // A runtime folder is used only when it is the user's alone.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(temp_.file("sys/class/tty"));
    std::filesystem::create_directories(temp_.file("dev"));
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    ResetWindowState();
    // No hardware ports: only the devices a test starts.
    PortRoots.sysRoot = temp_.file("sys");
    PortRoots.devRoot = temp_.file("dev");
    PortRoots.portTablePath.clear();
    fastWaits_ = std::make_unique<ScopedFixedWaitDivisor>(40);
}

// The timer is stopped and the dialog destroyed before the port is closed, so no tick of the
// dialog works on a closed session. The temporary changes to waits and the base class follow last.
void AppWindowTest::TearDown() {
    if (dialog_) {
        dialog_->StopMainTimer();
        dialog_->hide();
        dialog_.reset();
    }
    ClosePort(Session);
    fastWaits_.reset();
    UiTest::TearDown();
}

std::string AppWindowTest::ConfigFolder() const {
    return temp_.file("config/Vornik/Vexal/");
}

std::string AppWindowTest::IniPath() const {
    return ConfigFolder() + "Vexal.ini";
}

std::string AppWindowTest::PortTable() const {
    return ConfigFolder() + "ports.conf";
}

void AppWindowTest::MakeConfigFolder() const {
    std::filesystem::create_directories(ConfigFolder());
}

// Starts from the defaults with AUTO_CLR=OFF and replaces one key for each pass. Because the map
// is applied afterwards, a test can still set AUTO_CLR itself. A key that isn't among the defaults
// changes nothing: lines are replaced, not added.
std::string IniBytes(const std::map<std::string, std::string>& values) {
    std::string lines = DefaultLinesWith("AUTO_CLR", "OFF");
    for (const auto& [key, value] : values) {
        std::string replaced;
        std::size_t start = 0;
        while (start < lines.size()) {
            // DefaultLinesWith ends each line with a line feed, and so does the rebuilt text, so
            // one is found every time and start reaches the size exactly.
            const std::size_t end = lines.find('\n', start);
            std::string line = lines.substr(start, end - start);
            if (line.starts_with(key + "=")) {
                line = key + "=" + value;
            }
            replaced += line + "\n";
            start = end + 1;
        }
        lines = replaced;
    }
    return SettingsFileBytes(lines);
}

void AppWindowTest::WriteIni(const std::map<std::string, std::string>& values) const {
    MakeConfigFolder();
    WriteBytes(IniPath(), IniBytes(values));
}

// The string starts empty, so it stays empty when the read doesn't fill it.
std::string AppWindowTest::IniValue(const std::string& key) const {
    std::string value;
    ReadSettingValue(IniPath(), key + "=", value);
    return value;
}

// The script lives only for this call. It answers windows opened while the dialog is built and
// shown; those opened later need a script of their own.
QStringList AppWindowTest::Start(const std::string& commandLine,
                                 std::vector<ModalScript::Reply> replies) {
    ModalScript script(std::move(replies));
    dialog_ = std::make_unique<CVexalDlg>(commandLine);
    dialog_->show();
    return script.Seen();
}

// The settings folder is made first because the port table lies in it. The counter gives each
// device in a test its own link name.
std::unique_ptr<Device> AppWindowTest::StartDevice(int comNumber) {
    MakeConfigFolder();
    const std::string link = temp_.file("ttyV" + std::to_string(deviceCount_++));
    auto device = std::make_unique<Device>(link, PortTable(), comNumber);
    EXPECT_TRUE(device->Ready()) << "devsim did not come up";
    return device;
}

bool AppWindowTest::RunUntil(const std::function<bool()>& pred, int timeoutMs) {
    return WaitUntil(pred, timeoutMs);
}

// Deletions put off by closing are carried out here, so those windows are gone when the call
// returns. The main dialog is spared.
void AppWindowTest::CloseOtherWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != dialog_.get() && window->isVisible()) {
            window->close();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
