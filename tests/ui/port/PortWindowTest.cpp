/*
 * Puts the process-wide state behind the port windows (settings, session, port roots, request
 * flags) into a known condition for each test and feeds it from a temporary folder. Devices held
 * in devices_ appear or vanish on disk first; Rescan then carries the change into the session's
 * port list and raises the refresh requests an open window acts on. These globals outlive a test,
 * so SetUp resets them and TearDown closes the window before the port and its devices go.
 */
#include "PortWindowTest.h"

#include "ScreenTestDevice.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "ui/messages/SettingsWriteReport.h"

#include <QCoreApplication>

#include <filesystem>

void PortWindowTest::SetUp() {
    UiTest::SetUp();
    ResetScreenTestState();
    ResetSettingsWriteReport();
    CurrentSettings = DefaultSettingsRecord();
    CurrentConfigPath.clear();
    TooManyPorts = false;
    ScreenWidth = 1920;
    ScreenHeight = 1080;

    // No hardware ports: only the devices a test starts, in a port table of its own.
    std::filesystem::create_directories(temp_.file("sys/class/tty"));
    std::filesystem::create_directories(temp_.file("dev"));
    PortRoots.sysRoot = temp_.file("sys");
    PortRoots.devRoot = temp_.file("dev");
    table_ = temp_.file("ports.conf");
    PortRoots.portTablePath = table_;
    SettingsFilePath = temp_.file("Vexal.ini");
    // A failed write returns from SetUp here and skips the session reset below; googletest then
    // leaves out the test body but still runs TearDown.
    ASSERT_TRUE(WriteDefaultSettingsFile(SettingsFilePath));

    ClosePort(Session);
    Session.connected = false;
    Session.portCount = 0;
    for (std::string& name : Session.portNames) {
        name.clear();
    }
    for (std::string& description : PortDescriptions) {
        description.clear();
    }
}

void PortWindowTest::TearDown() {
    if (!window_.isNull()) {
        window_->close();
    }
    // Naming the event type delivers pending deleteLater requests without returning to an event
    // loop, so a window waiting for deletion is gone before the session it may use is closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ClosePort(Session);
    Session.connected = false;
    devices_.clear();
    fast_.reset();
    SettingsFilePath.clear();
    PortRoots.portTablePath.clear();
    ClearNoticeFlags();
    UiTest::TearDown();
}

std::string PortWindowTest::DevicePath(int number) const {
    return temp_.file("ttyV" + std::to_string(number));
}

bool PortWindowTest::AddPort(int number) {
    auto device = std::make_unique<DevsimProcess>();
    if (!device->start(
            {"--link", DevicePath(number), "--table", table_, "--com", std::to_string(number)})) {
        // Records the failure without ending the test, so the caller has to check the result.
        ADD_FAILURE() << "devsim COM" << number << ": " << device->error();
        return false;
    }
    devices_[number] = std::move(device);
    return true;
}

void PortWindowTest::RemovePort(int number) {
    devices_.erase(number);
}

void PortWindowTest::Rescan() {
    for (std::string& description : PortDescriptions) {
        description.clear();
    }
    DiscoverPorts(Session.portCount);
    // Cleared before the rebuild so that a shrinking list leaves no old names past the new count.
    for (std::string& name : Session.portNames) {
        name.clear();
    }
    BuildPortNames(Session.portCount, Session.portNames);
    TooManyPorts = Session.portCount > kDetailedListMaxPorts;
    PortNumberRefreshRequest = true;
    PortDetailsRefreshRequest = true;
}

bool PortWindowTest::ConnectConfigured(const std::string& port) {
    CurrentSettings.COM_PORT = port;
    Session.connected = ConnectPort(CurrentSettings, Session);
    return Session.connected;
}

std::string PortWindowTest::StoredValue(const std::string& key) const {
    std::string value;
    ReadSettingValue(SettingsFilePath, key + "=", value);
    return value;
}

std::vector<SeenModal>
PortWindowTest::Answering(const std::function<void()>& run,
                          const std::vector<std::vector<ModalAction>>& answers) {
    // The answer armed last takes the first window.
    std::vector<std::unique_ptr<ModalAnswer>> armed;
    // Arming runs backwards: for answers A, B the order is B, A, so A takes the first window. The
    // reversed loop below restores A, B, which makes seen[i] belong to answers[i].
    for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
        armed.push_back(std::make_unique<ModalAnswer>(*it));
    }
    run();
    std::vector<SeenModal> seen;
    for (auto it = armed.rbegin(); it != armed.rend(); ++it) {
        EXPECT_TRUE(WaitUntil([&] { return (*it)->Answered(); }, 10000))
            << "message window " << seen.size() + 1 << " did not come";
        seen.push_back((*it)->Seen());
    }
    return seen;
}

// Empty lines keep their separators: an upper line "X" alone gives "X||".
QString MessageText(const SeenModal& seen) {
    return seen.Line(QStringLiteral("upperLine")).text + QStringLiteral("|") +
           seen.Line(QStringLiteral("middleLine")).text + QStringLiteral("|") +
           seen.Line(QStringLiteral("lowerLine")).text;
}
