/*
 * Runs the simulated device behind the terminal tests and resets the state they share. SetUp
 * resets the globals. ConnectDevice then stops any earlier device, fills the settings, starts
 * devsim in a new temporary folder and opens the session through the port table there. TearDown
 * undoes this in reverse: port, process, folder.
 */
#include "TerminalTestHelpers.h"

#include "ProcessStateReset.h"

#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"

#include <ctime>

namespace {
// Used both for devsim's --com argument and for COM_PORT; the two must agree for the port to be
// found in the table.
constexpr int kDeviceComNumber = 7;
} // namespace

SettingsRecord TestSettings(std::string_view delimiter, std::string_view comBuf,
                            std::string_view baud) {
    // Designated initializers must stay in the order in which SettingsRecord declares its fields.
    // COM_PORT stays "NONE" until DevsimDevice::open fills it in.
    SettingsRecord s{
        .AUTO_CLR = "OFF",
        .COM_PORT = "NONE",
        .PORT_SPEED = "HIGH",
        .R_TIMEOUT = "ON",
        .CHK_CMD = "id",
        .INPUT_MAX = "N",
        .START_DISP = "ON",
        .DELIMITER = std::string(delimiter),
        .BK_COLOR = "NAVY",
        .COM_BITS = "8",
        .COM_BPS = std::string(baud),
        .COM_BUF = std::string(comBuf),
        .COM_PARITY = "None",
        .COM_STOP = "1",
        .ENBL_NULL = "OFF",
        .FUNC_KEY = "ON",
        .LINE_NUM = "OFF",
        .MAIN_POS = "TL",
        .MEM = {"function-1", "function-2", "function-3", "function-4", "function-5", "function-6",
                "function-7", "function-8", "function-9", "function-10"},
    };
    return s;
}

void ResetTerminalGlobals() {
    ResetProcessState(TestSettings());
}

bool DevsimDevice::start(std::string_view delimiter, const std::vector<std::string>& options) {
    folder_ = std::make_unique<TempFolder>();
    std::vector<std::string> args = {"--link",      folder_->file("ttyV"),
                                     "--table",     folder_->file("ports.conf"),
                                     "--com",       std::to_string(kDeviceComNumber),
                                     "--delimiter", std::string(delimiter)};
    args.insert(args.end(), options.begin(), options.end());
    if (!process_.start(args)) {
        error_ = process_.error();
        // Without a folder, a later open() uses an empty table path instead of one left from the
        // failed start.
        folder_.reset();
        return false;
    }
    return true;
}

bool DevsimDevice::open(PortSession& session, SettingsRecord& settings) {
    PortRoots.portTablePath = folder_ != nullptr ? folder_->file("ports.conf") : std::string();
    settings.COM_PORT = "COM" + std::to_string(kDeviceComNumber);
    if (!OpenPort(settings, session)) {
        error_ = "OpenPort failed";
        return false;
    }
    session.connected = true;
    // Remembered only after a successful open, so stop() never closes a port this object did not
    // open. The pointer does not own the session, which must outlive the open port.
    session_ = &session;
    return true;
}

void DevsimDevice::stop() {
    // The port is closed while devsim still runs, and the folder goes last because it holds the
    // link and the port table. A repeated call finds session_ null and skips the port.
    if (session_ != nullptr) {
        ClosePort(*session_);
        session_->connected = false;
        session_ = nullptr;
    }
    process_.stop();
    folder_.reset();
}

DevsimDevice::~DevsimDevice() {
    stop();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ProcessCpuSeconds() {
    // std::clock counts processor time, not elapsed time, so a waiting thread adds almost nothing
    // while a spinning one shows.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void DevsimTerminalTest::SetUp() {
    ResetTerminalGlobals();
    if (!DevsimDevice::available()) {
        // Skipping here keeps the test body from running, but TearDown still runs and must cope
        // with a device that was never started.
        GTEST_SKIP() << "built without devsim";
    }
}

void DevsimTerminalTest::TearDown() {
    ResetTransactionState();
    // Closes the port while the session it was opened on (a member of the test) still exists.
    device.stop();
}

void DevsimTerminalTest::ConnectDevice(PortSession& session, SettingsRecord& settings,
                                       std::string_view delimiter, std::string_view comBuf,
                                       const std::vector<std::string>& options) {
    device.stop();
    // Overwrites the whole record, including the COM_PORT of an earlier connection, so it has to
    // come before open(), which sets that field.
    settings = TestSettings(delimiter, comBuf);
    ASSERT_TRUE(device.start(delimiter, options)) << device.error();
    ASSERT_TRUE(device.open(session, settings)) << device.error();
}
