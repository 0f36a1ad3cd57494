// One instance per user: a second start is refused while the first runs, and the first is not
// disturbed. The first is the real program; the second runs the same start-up in a child test
// process so that its message can be read and answered.
#include "AppWindowTest.h"

#include "app/CVexalDlg.h"
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when /proc/locks shows a flock held by pid.
bool HoldsFlock(qint64 pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner;
        fields >> number >> kind >> mode >> access >> owner;
        if (kind == "FLOCK" && owner == std::to_string(pid)) {
            return true;
        }
    }
    return false;
}

class SecondInstanceTest : public AppWindowTest {
protected:
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(temp_.file("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(temp_.file("run")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Runs the start-up in a child test process; returns what it printed.
    QString RunChildStartup() {
        QProcess child;
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("VEXAL_TEST_SECOND_INSTANCE"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=SecondInstanceChild.*")});
        EXPECT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        return out;
    }
};

TEST_F(SecondInstanceTest, SecondStartIsRefusedWhileTheFirstRuns) {
    QProcess first;
    first.setProcessEnvironment(Environment());
    first.start(QStringLiteral(VEXAL_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return HoldsFlock(first.processId()); }, 10000))
        << "the first instance never took its lock";

    const QString out = RunChildStartup();
    EXPECT_TRUE(out.contains(QStringLiteral("SEEN [Vexal] \"Vexal\" is already open !\n")))
        << out.toStdString();

    EXPECT_EQ(first.state(), QProcess::Running) << "the first instance is not disturbed";
    EXPECT_TRUE(HoldsFlock(first.processId()));
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(2000);
    }
}

TEST_F(SecondInstanceTest, LockThatCannotBeMadeEndsWithTheOpeningError) {
    // A link where the lock file should be is refused (never followed).
    std::filesystem::create_symlink(temp_.file("elsewhere"), temp_.file("run/Vexal.exe.lock"));
    const QString out = RunChildStartup();
    EXPECT_TRUE(out.contains(QStringLiteral("SEEN [Vexal] \"Vexal\" found opening error\n")))
        << out.toStdString();
    EXPECT_FALSE(std::filesystem::exists(temp_.file("elsewhere")));
}

// vexal --exchange-log with a file that cannot be opened: one line on standard error and exit
// status 2 before any window, and nothing of the settings is touched.
class ExchangeLogStartTest : public SecondInstanceTest {};

TEST_F(ExchangeLogStartTest, AFileThatCannotBeOpenedEndsTheStart) {
    // A FIFO nobody reads would hold the open for ever; it is refused as no regular file.
    const std::string fifo = temp_.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {temp_.file("no/such/folder/x.jsonl"), fifo}) {
        SCOPED_TRACE(file);
        QProcess vexal;
        vexal.setProcessEnvironment(Environment());
        const QString path = QString::fromStdString(file);
        vexal.start(QStringLiteral(VEXAL_PROGRAM), {QStringLiteral("--exchange-log"), path});
        ASSERT_TRUE(vexal.waitForFinished(30000));
        EXPECT_EQ(vexal.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vexal.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(vexal.readAllStandardError());
        EXPECT_TRUE(err.startsWith(QStringLiteral("vexal: cannot open the exchange log ") + path))
            << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(vexal.readAllStandardOutput().isEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(temp_.file("config/Vornik")));
}

// SIGTERM, SIGHUP and SIGINT end the real program in order and without a question: the port is
// let go, the exchange socket removed, the lock free, the settings file as it was; the program
// ends by the signal it got.
class TerminationSignalTest : public SecondInstanceTest {};

TEST_F(TerminationSignalTest, EachSignalEndsVexalInOrderWithoutAQuestion) {
    const struct {
        const char* name;
        int signal;
    } rows[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    const std::string socket = temp_.file("run/Vexal.exchange.sock");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto device = StartDevice(7);
        const std::string devicePath = temp_.file("ttyV" + std::to_string(deviceCount_ - 1));
        // A configuration file in use with changes not saved: Exit would ask first.
        const std::string config = temp_.file("job.vxl");
        WriteBytes(config, IniBytes({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}}));
        WriteIni({{"COM_PORT", "COM9"}, {"START_DISP", "OFF"}});
        QProcess vexal;
        vexal.setProcessEnvironment(Environment());
        vexal.start(QStringLiteral(VEXAL_PROGRAM), {QString::fromStdString(config)});
        ASSERT_TRUE(vexal.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket); }, 15000))
            << "the exchange service never opened";
        // The port is held: its lock cannot be had.
        const int port = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(port, 0);
        ASSERT_TRUE(WaitUntil([&] { return flock(port, LOCK_EX | LOCK_NB) != 0; }, 10000));
        WriteBytes(IniPath(), IniBytes({{"COM_PORT", "COM7"}, {"COM_BPS", "4800"}}));
        const std::string settings = ReadBytes(IniPath());

        ASSERT_EQ(kill(static_cast<pid_t>(vexal.processId()), row.signal), 0);
        ASSERT_TRUE(vexal.waitForFinished(10000)) << "a question or a hang kept it running";
        EXPECT_EQ(vexal.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(vexal.exitCode(), row.signal) << "ended by the signal it got";
        EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket is removed";
        EXPECT_EQ(flock(port, LOCK_EX | LOCK_NB), 0) << "the port is let go";
        close(port);
        bool held = true;
        const int lock = TryInstanceLock(temp_.file("run"), held);
        EXPECT_GE(lock, 0) << "the lock is free";
        if (lock >= 0) {
            close(lock);
        }
        EXPECT_EQ(ReadBytes(IniPath()), settings) << "the settings on disk are untouched";
        EXPECT_EQ(ReadBytes(config), IniBytes({{"COM_PORT", "COM7"}, {"START_DISP", "OFF"}}));
        EXPECT_TRUE(vexal.readAllStandardError().isEmpty());
    }
}

// Runs only as the child of the test above.
class SecondInstanceChild : public AppWindowTest {
protected:
    void SetUp() override {
        if (std::getenv("VEXAL_TEST_SECOND_INSTANCE") == nullptr) {
            GTEST_SKIP() << "runs as the second process of SecondInstanceTest";
        }
        const std::string config = std::getenv("XDG_CONFIG_HOME");
        const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
        AppWindowTest::SetUp();
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
};

// Disabled so that it runs only when the test above asks for it.
TEST_F(SecondInstanceChild, DISABLED_EndsAtTheLockWithItsMessage) {
    const QStringList seen = Start();
    for (const QString& line : seen) {
        std::printf("SEEN %s\n", line.toLocal8Bit().constData());
    }
    ASSERT_EQ(seen.size(), 1) << "no splash, nothing read or written";
    EXPECT_TRUE(dialog_->StartupEnded());
    EXPECT_FALSE(dialog_->StartupCompleted());
}

} // namespace
