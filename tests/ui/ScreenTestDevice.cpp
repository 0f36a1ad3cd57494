#include "ScreenTestDevice.h"

#include "UiTestSupport.h"

#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/CommandLineEditor.h"
#include "terminal/OperationLog.h"
#include "terminal/TerminalGlobals.h"
#include "terminal/Transaction.h"
#include "ui/KeyStateTracker.h"
#include "ui/TerminalScreenGlobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {
constexpr int kReadyWaitMs = 10000;
} // namespace

ScreenTestDevice::~ScreenTestDevice() {
    Stop();
}

QString ScreenTestDevice::ProgramPath() {
    // build/tests/ui/ui_tests and build/tools/devsim/devsim
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(QStringLiteral("../../tools/devsim/devsim"));
    const QFileInfo info(path);
    return info.isExecutable() ? info.canonicalFilePath() : QString();
}

bool ScreenTestDevice::Start(const QStringList& options) {
    const QString program = ProgramPath();
    if (program.isEmpty()) {
        error_ = QStringLiteral("devsim was not built");
        return false;
    }
    folder_ =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vexal-screen-XXXXXX"));
    if (!folder_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString link = folder_->filePath(QStringLiteral("ttyV"));
    const QString table = folder_->filePath(QStringLiteral("ports.conf"));
    QStringList args = {QStringLiteral("--link"),  link,
                        QStringLiteral("--table"), table,
                        QStringLiteral("--com"),   QString::number(kComNumber),
                        QStringLiteral("--quiet")};
    args << options;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program, args);
    if (!process_->waitForStarted(kReadyWaitMs)) {
        error_ = QStringLiteral("devsim did not start");
        return false;
    }
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.contains('\n') && clock.elapsed() < kReadyWaitMs) {
        if (process_->waitForReadyRead(100)) {
            line += process_->readAll();
        }
    }
    if (!line.startsWith("READY ")) {
        error_ = QStringLiteral("devsim did not report READY: ") + QString::fromLatin1(line);
        return false;
    }
    PortRoots.portTablePath = table.toStdString();
    Session.portCount = 1;
    Session.portNames[0] = PortName().toStdString();
    CurrentSettings.COM_PORT = PortName().toStdString();
    return true;
}

bool ScreenTestDevice::Connect() {
    if (!ConnectPort(CurrentSettings, Session)) {
        error_ = QStringLiteral("ConnectPort failed");
        return false;
    }
    Session.connected = true;
    return true;
}

bool ScreenTestDevice::Running() const {
    return process_ != nullptr && process_->state() != QProcess::NotRunning;
}

void ScreenTestDevice::Stop() {
    ClosePort(Session);
    Session.connected = false;
    if (process_ != nullptr) {
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(5000)) {
                process_->kill();
                process_->waitForFinished(1000);
            }
        }
        process_.reset();
    }
    folder_.reset();
}

SettingsRecord ScreenTestSettings() {
    SettingsRecord settings = DefaultSettingsRecord();
    settings.COM_BPS = "115200";
    settings.COM_BUF = "6K";
    return settings;
}

void ResetScreenTestState() {
    ResetWindowState(ScreenTestSettings());
    DisplayScalePercent = 100;
}
