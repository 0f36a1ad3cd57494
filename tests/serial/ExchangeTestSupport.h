// What the serial tests that run whole exchanges through the terminal layer's transaction
// share: a window that shows nothing, and the settings of a fast line.
#pragma once

#include "settings/SettingsRecord.h"
#include "terminal/TransactionObserver.h"

#include <functional>
#include <string>
#include <string_view>

namespace serialtest {

// No window: nothing is shown; onWait runs on every Esc check of the wait loop (on the waiting
// thread), where a test changes the port under the running exchange.
class QuietScreen : public TransactionObserver {
public:
    void ShowCommandLine(const std::string&) override {}
    bool EscapeHeld() override {
        if (onWait) {
            onWait();
        }
        return false;
    }
    void ReportLogFull(std::string_view) override {}
    void RefreshLogView() override {}
    void ShowErrorBox(std::string_view, std::string_view, std::string_view) override {}
    std::function<void()> onWait;
};

// The defaults with port, CR delimiter, a 6K buffer and the response time-out on.
inline SettingsRecord LineSettings(const std::string& port, const std::string& baud = "115200") {
    SettingsRecord settings = DefaultSettingsRecord();
    settings.COM_PORT = port;
    settings.COM_BPS = baud;
    settings.DELIMITER = "CR";
    settings.COM_BUF = "6K";
    settings.R_TIMEOUT = "ON";
    return settings;
}

} // namespace serialtest
