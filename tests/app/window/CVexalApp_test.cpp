// One instance per user: a second start is refused while the first runs, and the first is not
// disturbed. The first is the real program; the second runs the same start-up in a child test
// process so that its message can be read and answered.
#include "AppWindowTest.h"

#include "app/CVexalDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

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
