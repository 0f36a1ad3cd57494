// The simulated device (devsim) as the port of the window tests: started on a pty of its own,
// entered in a port table of its own in a fresh temporary folder, and connected as the process'
// Session the way the Connect command connects it.
#pragma once

#include <QString>
#include <QStringList>

#include "DevsimProcess.h"
#include "TempFolder.h"
#include "settings/SettingsRecord.h"

#include <memory>

// The settings the terminal screen and port command tests run on: the defaults, with the fastest
// response time-out (115200 gives the minimum of 50 passes) and the largest receive buffer.
SettingsRecord ScreenTestSettings();

// Puts the process-wide state the terminal screen shares back to a fresh start: notice flags,
// the kept window rectangle, the transaction, the log, the command line and its cursor, the key
// state, CurrentSettings (ScreenTestSettings), no port connected, display scaling 100 %.
void ResetScreenTestState();

class ScreenTestDevice {
public:
    ScreenTestDevice() = default;
    ~ScreenTestDevice();
    ScreenTestDevice(const ScreenTestDevice&) = delete;
    ScreenTestDevice& operator=(const ScreenTestDevice&) = delete;

    // Starts devsim (delimiter CR unless options say otherwise), waits for its READY line, points
    // PortRoots at its port table and the port list of Session at its port, and sets COM_PORT of
    // CurrentSettings to it. False with Error() on failure.
    bool Start(const QStringList& options = {});
    // ConnectPort on CurrentSettings and Session; sets the connected flag.
    bool Connect();
    // Whether devsim still runs.
    bool Running() const;
    void Stop();

    const QString& Error() const { return error_; }
    QString PortName() const { return QStringLiteral("COM%1").arg(kComNumber); }

    static constexpr int kComNumber = 7;

private:
    std::unique_ptr<TempFolder> folder_;
    DevsimProcess process_;
    QString error_;
};
