// The frame of the main window tests: a configuration home of its own per test, no hardware
// ports, fresh shared state, shortened fixed waits, a record of every modal window the program
// showed (answered like a user), and devsim devices on demand.
#pragma once

#include "DevsimProcess.h"
#include "TestFolders.h"
#include "UiTestSupport.h"

#include "ui/framework/UiClock.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CVexalDlg;

// Watches for modal windows while it lives. Every one it sees is recorded as
// "[caption] line / line" ("[splash]" for the splash); the splash and timed notices are left to
// close themselves, every other window gets its button pressed: the reply whose text occurs in
// the window's lines, else "okButton".
class ModalScript {
public:
    struct Reply {
        QString whenShown; // part of a line
        QString button;    // object name of the button to press
    };

    explicit ModalScript(std::vector<Reply> replies = {});
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    const QStringList& Seen() const { return seen_; }
    // Seen without the splash and without timed notices.
    QStringList Answered() const;

private:
    void Poll();

    std::vector<Reply> replies_;
    QTimer poll_;
    QList<QPointer<QWidget>> handled_;
    QStringList seen_;
    bool busy_ = false;
};

// A simulated device published as a hand-added port of the test's port table.
class Device {
public:
    Device(const std::string& link, const std::string& table, int comNumber);
    ~Device();
    bool Ready() const { return ready_; }
    // Ends devsim: its link and table line go, so the port vanishes.
    void Stop() { process_.stop(); }

private:
    DevsimProcess process_;
    bool ready_ = false;
};

class AppWindowTest : public UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string ConfigFolder() const; // .../Vornik/Vexal/
    std::string IniPath() const;
    std::string PortTable() const;
    void MakeConfigFolder() const;
    // The initial settings file with defaults but the given values.
    void WriteIni(const std::map<std::string, std::string>& values) const;
    std::string IniValue(const std::string& key) const;

    // Runs start-up with the command line; returns the windows shown meanwhile.
    QStringList Start(const std::string& commandLine = "\"vexal\"",
                      std::vector<ModalScript::Reply> replies = {});
    // Starts a device as COMn.
    std::unique_ptr<Device> StartDevice(int comNumber);
    // Lets the main timer run until pred holds.
    bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 8000);
    // Closes every shown window but the main window (as with their close boxes) and lets them go.
    void CloseOtherWindows();

    TempFolder temp_;
    std::unique_ptr<CVexalDlg> dialog_;
    std::unique_ptr<ScopedFixedWaitDivisor> fastWaits_;
    int deviceCount_ = 0;
};

// The settings file bytes with defaults and the given values.
std::string IniBytes(const std::map<std::string, std::string>& values);
