// Shared pieces of the terminal tests: a settings record with the defaults, an observer and a
// clipboard that record what the layer asked of the window, and a simulated device on a pty.
#pragma once

#include "DevsimProcess.h"
#include "TempFolder.h"
#include "serial/PortSession.h"
#include "settings/SettingsRecord.h"
#include "terminal/ClipboardAccess.h"
#include "terminal/TransactionObserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The default settings, with a fast line so that tests finish quickly.
SettingsRecord TestSettings(std::string_view delimiter = "CR", std::string_view comBuf = "6K",
                            std::string_view baud = "115200");

// Puts the process-wide state of the terminal layer (and CurrentSettings) back to its start.
void ResetTerminalGlobals();

class RecordingObserver : public TransactionObserver {
public:
    void ShowCommandLine(const std::string& text) override { shown.push_back(text); }
    bool EscapeHeld() override {
        return escape.load() ||
               (escapeAfterShows > 0 && static_cast<int>(shown.size()) >= escapeAfterShows);
    }
    void ReportLogFull(std::string_view text) override { logFullTexts.emplace_back(text); }
    void RefreshLogView() override { ++refreshes; }
    void ShowErrorBox(std::string_view line1, std::string_view line2,
                      std::string_view line3) override {
        errorBoxes.push_back({std::string(line1), std::string(line2), std::string(line3)});
    }

    std::vector<std::string> shown;
    std::atomic<bool> escape{false};
    int escapeAfterShows = 0; // Esc counts as held once this many display texts were shown
    std::vector<std::string> logFullTexts;
    int refreshes = 0;
    std::vector<std::vector<std::string>> errorBoxes;
};

class FakeClipboard : public ClipboardAccess {
public:
    bool SetText(const std::u16string& value) override {
        if (!available) {
            return false;
        }
        text = value;
        hasText = true;
        return true;
    }
    bool GetText(std::u16string& value) override {
        value.clear();
        if (!available || !hasText) {
            return false;
        }
        value = text;
        return true;
    }

    bool available = true;
    bool hasText = false;
    std::u16string text;
};

// devsim on a pty of its own, entered in a port table of its own, in a fresh temporary folder.
class DevsimDevice {
public:
    DevsimDevice() = default;
    DevsimDevice(const DevsimDevice&) = delete;
    DevsimDevice& operator=(const DevsimDevice&) = delete;
    ~DevsimDevice();

    // Whether the tests were built with devsim.
    static bool available() { return DevsimProcess::available(); }
    // Starts devsim with the delimiter and further options and waits for its READY line.
    bool start(std::string_view delimiter, const std::vector<std::string>& options = {});
    // Points the port table at devsim's, sets settings.COM_PORT and opens the port.
    bool open(PortSession& session, SettingsRecord& settings);
    // Whether devsim has ended (for example after vanishing).
    bool exited() const { return !process_.running(); }
    void stop();

    const std::string& error() const { return error_; }

private:
    std::unique_ptr<TempFolder> folder_;
    DevsimProcess process_;
    PortSession* session_ = nullptr;
    std::string error_;
};

// Exchanges with devsim: the terminal layer's state starts fresh (the test is skipped when built
// without devsim); afterwards the transaction state is put back and the port closed.
// ConnectDevice starts a new devsim and opens the port on it.
class DevsimTerminalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stops the running devsim, fills settings with TestSettings(delimiter, comBuf), starts
    // devsim with the delimiter and options and opens session on it; fails the test when it
    // cannot.
    void ConnectDevice(PortSession& session, SettingsRecord& settings, std::string_view delimiter,
                       std::string_view comBuf = "6K",
                       const std::vector<std::string>& options = {});

    DevsimDevice device;
    RecordingObserver screen;
};

double SecondsSince(std::chrono::steady_clock::time_point start);
// CPU time this process has used, in seconds.
double ProcessCpuSeconds();
