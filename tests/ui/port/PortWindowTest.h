// The frame of the port window tests: a folder of its own per test with its settings file and
// its port table, no hardware ports, devsim devices as ports that come and go while a window is
// open, the port list rebuilt as the main window's port watch rebuilds it, and the message
// windows answered in the order they appear.
#pragma once

#include "DevsimProcess.h"
#include "TempFolder.h"
#include "UiTestSupport.h"

#include "ui/framework/UiClock.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PortWindowTest : public UiTest, protected WindowDriver {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts devsim as COMn in the test's port table (not yet in the port list: Rescan).
    bool AddPort(int number);
    // Ends the device of COMn: its link and table line go.
    void RemovePort(int number);
    // Discovery and the port names as the main window's watch makes them, and the refresh
    // requests it raises for the port windows.
    void Rescan();
    // Connects COM_PORT (as the Connect command does).
    bool ConnectConfigured(const std::string& port);

    // The settings file's value of key ("COM_PORT").
    std::string StoredValue(const std::string& key) const;
    std::string DevicePath(int number) const;

    // Runs run with one answer armed per message window, in the order the windows appear; what
    // each window showed, in that order. A window that does not come fails the test.
    std::vector<SeenModal> Answering(const std::function<void()>& run,
                                     const std::vector<std::vector<ModalAction>>& answers);

    // Shortens the fixed waits (the 500 ms pause of a connection, the timed notice).
    void Fast() { fast_ = std::make_unique<ScopedFixedWaitDivisor>(25); }

    TempFolder temp_;
    std::string table_;
    std::map<int, std::unique_ptr<DevsimProcess>> devices_;
    std::unique_ptr<ScopedFixedWaitDivisor> fast_;
    QPointer<QWidget> window_;
};

// The three lines of a message window, joined "upper|middle|lower".
QString MessageText(const SeenModal& seen);
// The button actions.
inline std::vector<ModalAction> Answer(const char* button) {
    return {ModalAction::Button(QString::fromLatin1(button))};
}
// A timed notice closes by itself.
inline std::vector<ModalAction> LetClose() {
    return {};
}
