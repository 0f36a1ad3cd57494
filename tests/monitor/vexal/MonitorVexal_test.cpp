// The monitor attached to a real Vexal: the main window in this process (offscreen, on devsim)
// typing commands, vexal-send as a script, the monitor's poll through the service; and a Vexal
// program of its own that is killed while the monitor is attached and started again.
#include "AppWindowTest.h"
#include "ScreenLogScope.h"

#include "app/CVexalDlg.h"
#include "exchange/ExchangeMessage.h"
#include "exchange/RuntimeFolders.h"
#include "monitor/MonitorWindow.h"
#include "serial/SerialGlobals.h"
#include "state/NoticeFlags.h"
#include "terminal/ExchangeLog.h"
#include "terminal/TerminalGlobals.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kGuardMs = 60000;

// A program run with this process's environment (the test's configuration home and runtime
// folder), standard streams to /dev/null. posix_spawn, as the service tests start theirs.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        std::vector<char*> raw;
        for (std::string& arg : argv) {
            raw.push_back(arg.data());
        }
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        }
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Waits with the event loop running; the exit status, -1 when it did not end by itself.
    int Wait() {
        int status = 0;
        const bool ended =
            WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, kGuardMs);
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

std::vector<std::string> Sources(ExchangeStore& store) {
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < store.size(); ++i) {
        sources.emplace_back(SourceName(store.record(i).source));
    }
    return sources;
}

class MonitorVexalTest : public AppWindowTest {
protected:
    void TearDown() override {
        monitor_.reset();
        CloseOtherWindows();
        AppWindowTest::TearDown();
    }
    void WriteSettings(bool screenOpen) {
        WriteIni({{"COM_PORT", "COM20"},
                  {"START_DISP", screenOpen ? "ON" : "OFF"},
                  {"COM_BPS", "115200"},
                  {"COM_BUF", "6K"},
                  {"AUTO_CLR", "ON"}});
    }
    void OpenMonitor(const std::string& log = {}) {
        MonitorOptions options;
        options.vexal = true;
        options.log = log;
        monitor_ = std::make_unique<MonitorWindow>(options, "");
        monitor_->show();
    }
    QString State() const {
        return monitor_->findChild<QLabel*>(QStringLiteral("sourceState"))->text();
    }
    QString Notice() const {
        return monitor_->findChild<QLabel*>(QStringLiteral("notice"))->text();
    }
    QWidget* Screen() const { return dialog_->Window(MenuCommand::TerminalScreen).data(); }
    void Type(const QString& command) {
        QTest::keyClicks(Screen(), command);
        QTest::keyClick(Screen(), Qt::Key_Return);
    }
    int Script(const std::string& command) {
        Child send({VEXAL_SEND_PROGRAM, "--until-delimiter", command});
        return send.Wait();
    }

    std::unique_ptr<MonitorWindow> monitor_;
};

// Typed, script and polled exchanges reach the attached monitor in the order Vexal ended them,
// each whole, with its source; a poll through the service takes its turns between the typed
// commands.
TEST_F(MonitorVexalTest, SeesTypedScriptAndPolledExchangesInOrder) {
    auto device = StartDevice(20);
    WriteSettings(true);
    Start();
    ASSERT_TRUE(Session.connected);
    ASSERT_TRUE(RunUntil([] { return bool(TerminalScreenOpen); }));
    const std::string log = temp_.file("vexal.jsonl");
    const ScreenLogScope screenLog(log);
    ASSERT_TRUE(screenLog.Opened()) << screenLog.Error();

    const std::string kept = temp_.file("monitor.jsonl");
    OpenMonitor(kept);
    ASSERT_TRUE(WaitUntil([&] { return State().startsWith("Attached"); }, kGuardMs))
        << State().toStdString();
    Type(QStringLiteral("ECHO typed 1"));
    ASSERT_TRUE(WaitUntil([&] { return monitor_->store().size() == 1; }, kGuardMs));
    EXPECT_EQ(Script("ECHO script"), 0);
    ASSERT_TRUE(WaitUntil([&] { return monitor_->store().size() == 2; }, kGuardMs));

    monitor_->findChild<QLineEdit*>(QStringLiteral("pollCommand"))->setText("ECHO poll");
    monitor_->findChild<QSpinBox*>(QStringLiteral("pollPeriod"))->setValue(40);
    monitor_->findChild<QSpinBox*>(QStringLiteral("pollCount"))->setValue(6);
    QTest::mouseClick(monitor_->findChild<QPushButton*>(QStringLiteral("pollStart")),
                      Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return monitor_->store().size() >= 4; }, kGuardMs));
    Type(QStringLiteral("ECHO typed 2"));
    ASSERT_TRUE(WaitUntil([&] { return monitor_->store().size() == 9; }, kGuardMs))
        << monitor_->store().size();

    ExchangeStore& store = monitor_->store();
    const std::vector<std::string> sources = Sources(store);
    EXPECT_EQ(std::vector<std::string>(sources.begin(), sources.begin() + 3),
              (std::vector<std::string>{"typed", "script", "poll"}));
    EXPECT_EQ(std::count(sources.begin(), sources.end(), "poll"), 6);
    const auto typed2 = std::find(sources.begin() + 1, sources.end(), "typed");
    ASSERT_NE(typed2, sources.end());
    EXPECT_NE(typed2, sources.end() - 1) << "the typed command ran between the polls";
    // Each exchange whole: the reply of its own command, in the order of Vexal's exchange log.
    std::ifstream in(log);
    std::size_t k = 0;
    for (std::string line; std::getline(in, line); ++k) {
        ASSERT_LT(k, store.size());
        TextPool pool;
        const MonitorRecord logged = ParseExchangeLine(line, pool, 0);
        const MonitorRecord& shown = store.record(k);
        EXPECT_EQ(store.pool().Command(shown), pool.Command(logged));
        EXPECT_EQ(shown.ReplyText(), store.pool().Command(shown).substr(5)) << "no reply split";
        EXPECT_EQ(shown.ReplyBytes(), logged.ReplyBytes());
    }
    EXPECT_EQ(k, store.size());
    // The monitor's own log (--log) kept every one, with its source.
    std::ifstream keptLines(kept);
    std::size_t n = 0;
    for (std::string line; std::getline(keptLines, line); ++n) {
        ASSERT_LT(n, sources.size());
        EXPECT_NE(line.find("\"source\":\"" + sources[n] + "\""), std::string::npos) << line;
    }
    EXPECT_EQ(n, sources.size());
}

// With every subscriber place taken the monitor says it was refused and asks again a while
// later (not at once, which would flood the service); a place freed, it attaches.
TEST_F(MonitorVexalTest, ARefusedMonitorAsksAgainLater) {
    auto device = StartDevice(20);
    WriteSettings(false);
    Start();
    ASSERT_TRUE(Session.connected);
    std::vector<std::unique_ptr<Subscription>> others;
    for (int k = 0; k < kMaxSubscribers; ++k) {
        others.push_back(std::make_unique<Subscription>());
        std::string reason;
        ASSERT_TRUE(others.back()->Connect(temp_.file("run"), reason)) << reason;
        ASSERT_TRUE(WaitUntil(
            [&] {
                others.back()->ReadAvailable([](std::string_view) {}, reason);
                return others.back()->attached();
            },
            kGuardMs));
    }
    OpenMonitor();
    ASSERT_TRUE(
        WaitUntil([&] { return State().startsWith("The running Vexal refused"); }, kGuardMs))
        << State().toStdString();
    EXPECT_TRUE(State().contains("busy")) << State().toStdString();
    others.pop_back();
    ASSERT_TRUE(WaitUntil([&] { return State().startsWith("Attached"); }, kGuardMs))
        << State().toStdString();
}

// A Vexal program of its own: killed while the monitor is attached, the monitor says so, keeps
// its rows and attaches to the next Vexal as soon as that one serves.
TEST_F(MonitorVexalTest, AttachesAgainWhenAKilledVexalIsStartedAgain) {
    auto device = StartDevice(20);
    WriteSettings(false);
    const std::string socket = ExchangeSocketPath(temp_.file("run"));
    auto vexal = std::make_unique<Child>(std::vector<std::string>{VEXAL_PROGRAM});
    ASSERT_TRUE(WaitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, kGuardMs));
    OpenMonitor();
    ASSERT_TRUE(WaitUntil([&] { return State().startsWith("Attached"); }, kGuardMs))
        << State().toStdString();
    EXPECT_EQ(Script("ECHO before"), 0);
    ASSERT_TRUE(WaitUntil([&] { return monitor_->store().size() == 1; }, kGuardMs));

    vexal->Kill();
    ASSERT_TRUE(WaitUntil([&] { return State().startsWith("No Vexal is running"); }, kGuardMs))
        << State().toStdString();
    EXPECT_TRUE(Notice().startsWith("The connection to the running Vexal ended"))
        << Notice().toStdString();
    EXPECT_EQ(monitor_->store().size(), 1u);

    vexal = std::make_unique<Child>(std::vector<std::string>{VEXAL_PROGRAM});
    ASSERT_TRUE(WaitUntil([&] { return State().startsWith("Attached"); }, kGuardMs))
        << State().toStdString();
    EXPECT_EQ(Script("ECHO after"), 0);
    ASSERT_TRUE(WaitUntil([&] { return monitor_->store().size() == 2; }, kGuardMs));
    EXPECT_EQ(monitor_->store().record(1).ReplyText(), "after");
    EXPECT_EQ(monitor_->store().record(1).source, RecordSource::Script);
}

} // namespace
