// Scripts sharing the port: a real Vexal (the main window on the offscreen platform) holding a
// devsim port, and the real vexal-send, or raw clients on the service's socket, as its clients.
#include "AppWindowTest.h"
#include "ScreenLogScope.h"

#include "DevsimProcess.h"
#include "FileSizeLimit.h"
#include "Ser2netProcess.h"

#include "app/CVexalDlg.h"
#include "app/ExchangeService.h"
#include "exchange/ExchangeMessage.h"
#include "exchange/RuntimeFolders.h"
#include "serial/SerialGlobals.h"
#include "state/NoticeFlags.h"
#include "terminal/ExchangeLog.h"
#include "terminal/TerminalGlobals.h"

#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kGuardMs = 60000;

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SendResult {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// vexal-send run with the test's configuration home and runtime folder, the event loop running
// meanwhile (the service it talks to lives in this process).
//
// Started by posix_spawn, not QProcess: QProcess starts its child with clone(CLONE_VM), which
// shares this process's memory, and ThreadSanitizer's fork handling run in that child marks
// this very process as a child of a multi-threaded fork, which then dies at its next new
// thread. posix_spawn runs no fork handlers. Standard input is empty.
class SendRun {
public:
    explicit SendRun(const QStringList& args) {
        std::vector<std::string> argv{VEXAL_SEND_PROGRAM};
        for (const QString& arg : args) {
            argv.push_back(arg.toStdString());
        }
        std::vector<char*> raw;
        for (std::string& arg : argv) {
            raw.push_back(arg.data());
        }
        raw.push_back(nullptr);
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~SendRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    SendRun(const SendRun&) = delete;
    SendRun& operator=(const SendRun&) = delete;

    // Takes what the program wrote so far, so that it never waits on a full pipe.
    bool Done() {
        Drain(out_, out_bytes_);
        Drain(err_, err_bytes_);
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            exited_ = true;
        }
        return pid_ <= 0;
    }
    SendResult Wait() {
        SendResult result;
        result.finished = WaitUntil([this] { return Done(); }, kGuardMs);
        if (!result.finished) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        // The program has ended: what is left in the pipes ends with their end.
        Drain(out_, out_bytes_);
        Drain(err_, err_bytes_);
        result.exitCode = exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        result.out = QString::fromLatin1(out_bytes_);
        result.err = QString::fromLatin1(err_bytes_);
        return result;
    }

private:
    static void Drain(int fd, QByteArray& into) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return;
            }
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = 0;
    bool exited_ = false;
    QByteArray out_bytes_;
    QByteArray err_bytes_;
};

SendResult Send(const QStringList& args) {
    SendRun run(args);
    return run.Wait();
}

// A client that speaks to the socket byte by byte, as a broken or hostile program would.
class RawClient {
public:
    explicit RawClient(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    void Write(const std::string& bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    // Reads with the event loop running until the service closes the connection; what came.
    bool ReadToEnd(std::string& received) {
        bool ended = false;
        WaitUntil(
            [&] {
                char chunk[4096];
                const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
                if (n > 0) {
                    received.append(chunk, static_cast<std::size_t>(n));
                }
                ended = n == 0 || (n < 0 && errno != EAGAIN);
                return ended;
            },
            kGuardMs);
        return ended;
    }
    // Reads, with the event loop running, until one whole message came; false when the
    // connection ended first.
    bool ReadMessage(std::string& body) {
        bool taken = false;
        WaitUntil(
            [&] {
                bool ended = false;
                taken = TakeMessage(body, ended);
                return taken || ended;
            },
            kGuardMs);
        return taken;
    }
    // One message when one has come (one read of the socket otherwise, without waiting);
    // ended says the connection ended.
    bool TakeMessage(std::string& body, bool& ended) {
        if (TakeExchangeMessage(buffer_, 1 << 20, body) == MessageTake::Complete) {
            return true;
        }
        char chunk[65536];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        ended = n == 0 || (n < 0 && errno != EAGAIN);
        return TakeExchangeMessage(buffer_, 1 << 20, body) == MessageTake::Complete;
    }
    // Reads until one whole reply came.
    bool ReadReply(ExchangeReply& reply) {
        std::string body;
        std::string error;
        return ReadMessage(body) && ParseExchangeReply(body, reply, error);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

std::string Request(const std::string& port, const std::string& command) {
    return FrameExchangeMessage(ExchangeRequestBody({port, command}));
}

// The log's lines in use, each without its CR.
QStringList LogLines() {
    QStringList lines;
    for (int k = 0; k < OperationLog.LogLineCount; ++k) {
        QString line = QString::fromLatin1(OperationLog.lines[static_cast<std::size_t>(k)]);
        line.remove(QLatin1Char('\r'));
        lines << line;
    }
    return lines;
}

// The three lines of one exchange as a typed command gives them.
QStringList Exchange(const QString& command, const QString& reply) {
    return {QStringLiteral("[") + command + QStringLiteral("]"), reply, QString()};
}

class ExchangeServiceTest : public AppWindowTest {
protected:
    void TearDown() override {
        watch_.reset();
        CloseOtherWindows();
        AppWindowTest::TearDown();
    }
    // The settings of the tests: response time-outs of half a second.
    void WriteSettings(const std::string& port, bool screenOpen,
                       std::map<std::string, std::string> more = {}) {
        more.insert({{"COM_PORT", port},
                     {"START_DISP", screenOpen ? "ON" : "OFF"},
                     {"COM_BPS", "115200"},
                     {"COM_BUF", "6K"}});
        WriteIni(more);
    }
    // Vexal on COM20 (devsim), its terminal screen open or not.
    void StartVexal(bool screenOpen, std::map<std::string, std::string> more = {}) {
        if (!device_) {
            device_ = StartDevice(20);
        }
        WriteSettings("COM20", screenOpen, std::move(more));
        Start();
        ASSERT_TRUE(Session.connected);
        ASSERT_NE(dialog_->Exchanges(), nullptr);
        ASSERT_TRUE(dialog_->Exchanges()->IsOpen());
        if (screenOpen) {
            ASSERT_TRUE(RunUntil([] { return bool(TerminalScreenOpen); }));
        }
    }
    ExchangeService& Service() { return *dialog_->Exchanges(); }
    QWidget* Screen() const { return dialog_->Window(MenuCommand::TerminalScreen).data(); }
    std::string SocketPath() const { return ExchangeSocketPath(temp_.file("run")); }

    // Calls act once, from the event loop, when the service's exchange has started: the
    // transaction's wait lets timers of no window through.
    void WhenExchangeRuns(std::function<void()> act) {
        watch_ = std::make_unique<QTimer>();
        watch_->setInterval(5);
        QObject::connect(watch_.get(), &QTimer::timeout, [this, act = std::move(act)] {
            if (Service().Running()) {
                watch_->stop();
                act();
            }
        });
        watch_->start();
    }

    // Types typed into the screen and, from that command's wait (which lets timers of no window
    // through), runs vexal-send with script; its result once it ended.
    SendResult ScriptDuringTypedCommand(const QString& typed, const QStringList& script) {
        std::unique_ptr<SendRun> run;
        QTimer::singleShot(0, [&run, &script] { run = std::make_unique<SendRun>(script); });
        TypeCommand(Screen(), typed);
        if (!RunUntil([&run] { return run != nullptr; })) {
            ADD_FAILURE() << "vexal-send did not start during the typed command";
            return {};
        }
        return run->Wait();
    }

    std::unique_ptr<Device> device_;
    std::unique_ptr<QTimer> watch_;
    std::string error_;
};

TEST_F(ExchangeServiceTest, ScriptExchangesGoThroughVexalAndShowInItsLog) {
    StartVexal(true);
    struct stat info {};
    ASSERT_EQ(lstat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Vexal's own exchange log (vexal --exchange-log) and the script's (--log) both record it.
    const std::string vexalLog = temp_.file("vexal.jsonl");
    const std::string scriptLog = temp_.file("script.jsonl");
    std::string error;
    ASSERT_TRUE(ScreenExchangeLog.Open(vexalLog, error)) << error;
    const SendResult shared = Send({QStringLiteral("--log"), QString::fromStdString(scriptLog),
                                    QStringLiteral("--until-delimiter"), QStringLiteral("ID?"),
                                    QStringLiteral("ECHO hello")});
    ScreenExchangeLog.Close();
    ASSERT_TRUE(shared.finished);
    EXPECT_EQ(shared.exitCode, 0) << shared.err.toStdString();
    EXPECT_EQ(shared.out, QStringLiteral("VEXAL DEVSIM 1.0\nhello\n"));
    EXPECT_EQ(shared.err,
              QStringLiteral("vexal-send: COM20 is held by the running Vexal: the exchanges go "
                             "through it\n"))
        << "said once, for the whole run";
    EXPECT_EQ(LogLines(), Exchange(QStringLiteral("ID?"), QStringLiteral("VEXAL DEVSIM 1.0")) +
                              Exchange(QStringLiteral("ECHO hello"), QStringLiteral("hello")));
    // The screen shows it as a typed command, and its command line stays the user's.
    auto* first = Screen()->findChild<QLabel*>(QStringLiteral("logLine0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("[ID?]"));
    EXPECT_TRUE(LastSentCommand.empty());
    for (const std::string& log : {vexalLog, scriptLog}) {
        SCOPED_TRACE(log);
        const std::string lines = ReadFileText(log);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
        EXPECT_NE(lines.find(R"("command":"ID?")"), std::string::npos) << lines;
        EXPECT_NE(lines.find(R"("ended_by":"delimiter")"), std::string::npos)
            << "read as --until-delimiter asked: " << lines;
        EXPECT_EQ(lines.find(R"("round_trip_us":null)"), std::string::npos) << lines;
    }

    // A failed exchange gives vexal-send's own status line and exit status.
    const SendResult silent = Send({QStringLiteral("SILENT")});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(silent.err.endsWith(QStringLiteral("Error: Response Timeout Error\n")))
        << silent.err.toStdString();

    const SendResult direct = Send({QStringLiteral("--direct"), QStringLiteral("ID?")});
    EXPECT_EQ(direct.exitCode, 6);
    EXPECT_TRUE(direct.out.isEmpty());
    EXPECT_TRUE(direct.err.contains(QStringLiteral("in use"))) << direct.err.toStdString();
    EXPECT_EQ(OperationLog.LogLineCount, 9) << "--direct sent nothing";
}

TEST_F(ExchangeServiceTest, TwentyClientsAtOnceGetTheirOwnRepliesInOrderWithTheScreenClosed) {
    StartVexal(false);
    constexpr int kClients = 20;
    constexpr int kCommands = 3;
    std::vector<std::unique_ptr<SendRun>> runs;
    for (int c = 0; c < kClients; ++c) {
        QStringList commands;
        for (int i = 0; i < kCommands; ++i) {
            commands << QStringLiteral("ECHO c%1-%2").arg(c).arg(i);
        }
        runs.push_back(std::make_unique<SendRun>(commands));
    }
    for (int c = 0; c < kClients; ++c) {
        const SendResult result = runs[static_cast<std::size_t>(c)]->Wait();
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QStringLiteral("c%1-0\nc%1-1\nc%1-2\n").arg(c));
    }
    // Every exchange is whole in the log, and each client's come in its order.
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), kClients * kCommands * 3);
    std::vector<int> next(kClients, 0);
    for (int k = 0; k < lines.size(); k += 3) {
        const QString text = lines[k].mid(6, lines[k].size() - 7); // "[ECHO " ... "]"
        EXPECT_EQ(lines.mid(k, 3), Exchange(QStringLiteral("ECHO ") + text, text));
        const int c = text.mid(1, text.indexOf(QLatin1Char('-')) - 1).toInt();
        EXPECT_EQ(text, QStringLiteral("c%1-%2").arg(c).arg(next[static_cast<std::size_t>(c)]++));
    }

    // The screen opened afterwards shows the last lines of the log.
    TerminalOpenRequest = true;
    ASSERT_TRUE(RunUntil([] { return bool(TerminalScreenOpen); }));
    auto* last = Screen()->findChild<QLabel*>(QStringLiteral("logLine31"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->text().isEmpty());
    EXPECT_EQ(Screen()->findChild<QLabel*>(QStringLiteral("logLine30"))->text(),
              lines[lines.size() - 2]);
}

TEST_F(ExchangeServiceTest, ACommandTypedWhileAScriptWaitsRunsAfterItWhole) {
    StartVexal(true);
    WhenExchangeRuns([this] {
        // Typed into the frozen window: held, then served once the script's reply is in.
        TypeCommand(Screen(), QStringLiteral("ECHO typed"));
    });
    const SendResult script = Send({QStringLiteral("DELAY 400 script")});
    EXPECT_EQ(script.exitCode, 0) << script.err.toStdString();
    EXPECT_EQ(script.out, QStringLiteral("script\n"));
    ASSERT_TRUE(RunUntil([] { return OperationLog.LogLineCount == 6; }));
    EXPECT_EQ(LogLines(), Exchange(QStringLiteral("DELAY 400 script"), QStringLiteral("script")) +
                              Exchange(QStringLiteral("ECHO typed"), QStringLiteral("typed")));
    EXPECT_EQ(LastSentCommand, "ECHO typed");
}

TEST_F(ExchangeServiceTest, AScriptThatSendsWhileATypedCommandWaitsRunsAfterItWhole) {
    // A response time-out of about 1.3 s, beyond the slow reply.
    StartVexal(true, {{"COM_BPS", "38400"}});
    const SendResult result = ScriptDuringTypedCommand(QStringLiteral("DELAY 800 typed"),
                                                       {QStringLiteral("ECHO script")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("script\n"));
    EXPECT_EQ(LogLines(), Exchange(QStringLiteral("DELAY 800 typed"), QStringLiteral("typed")) +
                              Exchange(QStringLiteral("ECHO script"), QStringLiteral("script")));
}

TEST_F(ExchangeServiceTest, EscDuringAScriptsExchangeAbortsItForTheScript) {
    // Only Esc ends this wait.
    StartVexal(true, {{"R_TIMEOUT", "OFF"}});
    WhenExchangeRuns([this] { QTest::keyPress(Screen(), Qt::Key_Escape); });
    const SendResult script = Send({QStringLiteral("DELAY 20000 late")});
    QTest::keyRelease(Screen(), Qt::Key_Escape);
    ASSERT_TRUE(script.finished);
    EXPECT_EQ(script.exitCode, 4);
    EXPECT_TRUE(script.out.isEmpty());
    EXPECT_TRUE(script.err.endsWith(QStringLiteral("Warning: Aborted by ESC Key\n")))
        << script.err.toStdString();
    EXPECT_EQ(LogLines(), Exchange(QStringLiteral("DELAY 20000 late"),
                                   QStringLiteral("Warning: Aborted by ESC Key")));
}

// In a script, Esc aborts the exchange it comes in, as without one (status 4, Vexal's
// warning), and only that one: the next step, sent while Esc is still held, gets its reply.
TEST_F(ExchangeServiceTest, EscHeldAbortsOneStepOfAScript) {
    StartVexal(true, {{"R_TIMEOUT", "OFF"}});
    const std::string script = temp_.file("esc.vxs");
    {
        std::ofstream out(script);
        // The second reply takes long enough for the wait to look at Esc.
        out << "send SILENT\nsend DELAY 300 X\nexpect X\n";
    }
    WhenExchangeRuns([this] { QTest::keyPress(Screen(), Qt::Key_Escape); });
    const SendResult result = Send({QStringLiteral("--script"), QString::fromStdString(script)});
    QTest::keyRelease(Screen(), Qt::Key_Escape);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 4) << result.err.toStdString();
    EXPECT_TRUE(result.err.endsWith(QStringLiteral("Warning: Aborted by ESC Key\n")))
        << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("not ok 1 - line 1: SILENT\n")))
        << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("\nok 2 - line 2: DELAY 300 X\n1..2\n")))
        << result.out.toStdString();
}

// Each broken request is answered "bad-request" and the connection closes; the window and the
// next client are not disturbed.
TEST_F(ExchangeServiceTest, BrokenClientsAreAnsweredAndCutOff) {
    StartVexal(false);
    Service().SetReadTimeout(200);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string header100("\0\0\0\x64", 4);
    const std::vector<Case> cases = {
        {"text instead of a message", "hello, are you there?\n"},
        {"a huge length", std::string("\xff\xff\xff\xff", 4) + "{}"},
        {"a body that is no JSON", FrameExchangeMessage("nope!")},
        {"a request without command", FrameExchangeMessage(R"({"port":"COM20"})")},
        {"a command that is no hex", FrameExchangeMessage(R"({"port":"COM20","command":"4g"})")},
        {"a command longer than a frame", Request("COM20", std::string(1024, 'A'))},
        {"a command whose frame with the delimiter passes the write limit",
         Request("COM20", std::string(1023, 'A'))},
        {"half a message, then silence", header100 + "{\"port\":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(SocketPath());
        ASSERT_TRUE(client.Connected());
        client.Write(c.bytes);
        std::string received;
        ASSERT_TRUE(client.ReadToEnd(received)) << "the service closes the connection";
        std::string body;
        ASSERT_EQ(TakeExchangeMessage(received, kExchangeMaxReplyBody, body),
                  MessageTake::Complete);
        ExchangeReply reply;
        std::string error;
        ASSERT_TRUE(ParseExchangeReply(body, reply, error)) << error;
        EXPECT_EQ(reply.status, ExchangeStatus::BadRequest);
        EXPECT_FALSE(reply.message.empty());
    }
    EXPECT_EQ(OperationLog.LogLineCount, 0);

    // A client that goes while its exchange runs: the exchange still ends in the log.
    {
        RawClient client(SocketPath());
        WhenExchangeRuns([&client] { client.Close(); });
        client.Write(Request("COM20", "DELAY 200 gone"));
        ASSERT_TRUE(RunUntil([] { return OperationLog.LogLineCount == 3; }));
    }
    EXPECT_EQ(LogLines(), Exchange(QStringLiteral("DELAY 200 gone"), QStringLiteral("gone")));
    EXPECT_EQ(Service().ClientCount(), 0);

    // Requests the service answers without running them.
    {
        RawClient client(SocketPath());
        client.Write(Request("COM21", "ID?"));
        ExchangeReply reply;
        ASSERT_TRUE(client.ReadReply(reply));
        EXPECT_EQ(reply.status, ExchangeStatus::OtherPort);
    }

    const SendResult after = Send({QStringLiteral("ID?")});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, QStringLiteral("VEXAL DEVSIM 1.0\n"));
    EXPECT_EQ(LogLines().mid(3),
              Exchange(QStringLiteral("ID?"), QStringLiteral("VEXAL DEVSIM 1.0")));

    // Without a connected port a script gets what vexal-send gets for a port it cannot open.
    {
        const ModalScript answers; // OK to the question, as a user would
        dialog_->MenuAction(MenuCommand::Disconnect)->trigger();
    }
    ASSERT_TRUE(RunUntil([] { return !Session.connected; }));
    RawClient client(SocketPath());
    client.Write(Request("COM20", "ID?"));
    ExchangeReply reply;
    ASSERT_TRUE(client.ReadReply(reply));
    EXPECT_EQ(reply.status, ExchangeStatus::NoPort);
}

TEST_F(ExchangeServiceTest, AnotherUsersClientIsRefused) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 ||
        access("/usr/bin/socat", X_OK) != 0) {
        GTEST_SKIP() << "needs root, setpriv and socat to run a client as nobody";
    }
    StartVexal(false);
    // Only the peer check stands between nobody and the service here.
    namespace fs = std::filesystem;
    for (const std::string& path : {temp_.path().string(), temp_.file("run")}) {
        fs::permissions(path, fs::perms::others_exec, fs::perm_options::add);
    }
    fs::permissions(SocketPath(), fs::perms::all);

    // An exchange and a subscription: neither is served.
    for (const std::string& request :
         {Request("COM20", "ID?"), FrameExchangeMessage(SubscribeRequestBody())}) {
        QProcess client;
        client.start(QStringLiteral("/usr/bin/setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/socat"),
                      QStringLiteral("-t30"), QStringLiteral("STDIO"),
                      QStringLiteral("UNIX-CONNECT:") + QString::fromStdString(SocketPath())});
        client.write(request.data(), static_cast<qint64>(request.size()));
        client.closeWriteChannel();
        ASSERT_TRUE(RunUntil([&] { return client.state() == QProcess::NotRunning; }, kGuardMs));
        std::string received = client.readAllStandardOutput().toStdString();
        std::string body;
        ASSERT_EQ(TakeExchangeMessage(received, kExchangeMaxReplyBody, body), MessageTake::Complete)
            << client.readAllStandardError().toStdString();
        ExchangeReply reply;
        std::string error;
        ASSERT_TRUE(ParseExchangeReply(body, reply, error)) << error;
        EXPECT_EQ(reply.status, ExchangeStatus::Refused);
        EXPECT_TRUE(received.empty()) << "nothing follows the refusal";
    }
    EXPECT_EQ(Service().SubscriberCount(), 0);
    EXPECT_EQ(OperationLog.LogLineCount, 0);
}

TEST_F(ExchangeServiceTest, ClosingVexalAnswersEveryQueuedRequest) {
    StartVexal(false);
    // As while a command of the user's runs: the requests wait in the queue.
    TransactionBusy = true;
    std::vector<std::unique_ptr<SendRun>> runs;
    for (int c = 0; c < 5; ++c) {
        runs.push_back(std::make_unique<SendRun>(QStringList{QStringLiteral("ID?")}));
    }
    ASSERT_TRUE(RunUntil([this] { return Service().QueuedCount() == 5; }, kGuardMs));
    dialog_->ExitProgram();
    TransactionBusy = false;
    for (auto& run : runs) {
        const SendResult result = run->Wait();
        ASSERT_TRUE(result.finished) << "nobody hangs";
        EXPECT_EQ(result.exitCode, 4);
        EXPECT_TRUE(result.err.contains(QStringLiteral("Vexal ended before the exchange ran")))
            << result.err.toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(SocketPath())) << "removed at exit";
    EXPECT_EQ(OperationLog.LogLineCount, 0);
}

// A device that pauses inside a reply for longer than the read gap: the tail comes after the
// exchange ended and is dropped before the next source's write, typed to script and script to
// typed, so each gets its own reply only.
TEST_F(ExchangeServiceTest, ALateTailOfATypedReplyNeverBecomesTheScriptsReply) {
    // A read gap of 90 ms: the tail comes 200 ms after the first half.
    StartVexal(true, {{"COM_BPS", "9600"}, {"AUTO_CLR", "ON"}});
    const SendResult result = ScriptDuringTypedCommand(QStringLiteral("SPLIT 200 user reply"),
                                                       {QStringLiteral("ECHO q10")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QStringLiteral("q10\n"));
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[SPLIT 200 user reply]"));
    EXPECT_EQ(lines.mid(3), Exchange(QStringLiteral("ECHO q10"), QStringLiteral("q10")));

    // The other way round: the script's tail never reaches the command typed after it.
    const SendResult split = Send({QStringLiteral("SPLIT 200 script reply")});
    EXPECT_EQ(split.out, QStringLiteral("script\n"));
    TypeCommand(Screen(), QStringLiteral("ECHO t1"));
    ASSERT_TRUE(RunUntil([] { return OperationLog.LogLineCount >= 12; }));
    EXPECT_EQ(LogLines().mid(9), Exchange(QStringLiteral("ECHO t1"), QStringLiteral("t1")));
}

// The exchange log of vexal --exchange-log that can no longer be written: one box, naming the
// file and the reason, the first time; every later exchange tries it again.
TEST_F(ExchangeServiceTest, AnExchangeLogThatCannotBeWrittenIsToldOnceAndTriedAgain) {
    StartVexal(true, {{"AUTO_CLR", "ON"}});
    const std::string path = temp_.file("vexal.jsonl");
    const ScreenLogScope screenLog(path);
    ASSERT_TRUE(screenLog.Opened()) << screenLog.Error();
    {
        const FileSizeLimit full(0); // as a full disk
        MessageBoxAnswer told;
        ASSERT_TRUE(TypeCommandForLogLines(Screen(), QStringLiteral("ID?"), 3));
        ASSERT_TRUE(RunUntil([&told] { return told.Answered(); }));
        EXPECT_TRUE(told.Seen().text.contains(QString::fromStdString(path)) &&
                    told.Seen().text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << told.Seen().text.toStdString();

        MessageBoxAnswer again;
        ASSERT_TRUE(TypeCommandForLogLines(Screen(), QStringLiteral("ECHO 2"), 6));
        const SendResult script = Send({QStringLiteral("ECHO 3")});
        EXPECT_EQ(script.exitCode, 0) << script.err.toStdString();
        NextTick();
        EXPECT_FALSE(again.Answered()) << "told once, not at every exchange";
    }
    ASSERT_TRUE(TypeCommandForLogLines(Screen(), QStringLiteral("ECHO 4"), 12));
    const std::string lines = ReadFileText(path);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find(R"("command":"ECHO 4")"), std::string::npos) << lines;
}

// Connections that send nothing are cut off as half requests are: they cannot keep the places
// of the clients that talk.
TEST_F(ExchangeServiceTest, IdleConnectionsAreCutOffAndScriptsGetIn) {
    StartVexal(false);
    Service().SetReadTimeout(300);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int c = 0; c < ExchangeService::kMaxClients; ++c) {
        idle.push_back(std::make_unique<RawClient>(SocketPath()));
        ASSERT_TRUE(idle.back()->Connected());
    }
    // Every one of them is answered and cut off: none keeps its place.
    for (auto& client : idle) {
        std::string received;
        ASSERT_TRUE(client->ReadToEnd(received));
        std::string body;
        ASSERT_EQ(TakeExchangeMessage(received, kExchangeMaxReplyBody, body),
                  MessageTake::Complete);
        ExchangeReply reply;
        ASSERT_TRUE(ParseExchangeReply(body, reply, error_));
        EXPECT_EQ(reply.status, ExchangeStatus::BadRequest);
    }
    ASSERT_TRUE(RunUntil([this] { return Service().ClientCount() == 0; }, kGuardMs));
    const SendResult script = Send({QStringLiteral("ID?")});
    EXPECT_EQ(script.exitCode, 0) << script.err.toStdString();
}

// A client that sends requests and never reads its replies is dropped once they pile up past the
// limit; Vexal serves the others on.
TEST_F(ExchangeServiceTest, AClientThatNeverReadsItsRepliesIsDropped) {
    StartVexal(false);
    const std::string log = temp_.file("vexal.jsonl");
    const ScreenLogScope screenLog(log);
    ASSERT_TRUE(screenLog.Opened()) << screenLog.Error();
    constexpr int kRequests = 80;
    RawClient greedy(SocketPath());
    std::string requests;
    for (int i = 0; i < kRequests; ++i) {
        requests += Request("COM20", "BYTES 6000");
    }
    greedy.Write(requests);
    ASSERT_TRUE(RunUntil([this] { return OperationLog.LogLineCount > 0; }, kGuardMs));
    ASSERT_TRUE(RunUntil([this] { return Service().ClientCount() == 0; }, kGuardMs));
    const std::string lines = ReadFileText(log);
    EXPECT_LT(std::count(lines.begin(), lines.end(), '\n'), kRequests)
        << "dropped before all of them ran";
    const SendResult script = Send({QStringLiteral("ID?")});
    EXPECT_EQ(script.exitCode, 0) << script.err.toStdString();
    EXPECT_EQ(script.out, QStringLiteral("VEXAL DEVSIM 1.0\n"));
}

// A remote line Vexal holds is shared as a local one is: the script asks Vexal first and never
// opens the line itself (a server that takes one client would turn it away; one that takes
// several would let two programs talk to one device at once).
class RemoteShareTest : public ExchangeServiceTest,
                        public testing::WithParamInterface<Ser2netProcess::Mode> {};

TEST_P(RemoteShareTest, AScriptReachesTheRemoteLineThroughVexal) {
    if (!DevsimProcess::available() || !Ser2netProcess::available()) {
        GTEST_SKIP() << "needs devsim and ser2net";
    }
    DevsimProcess device;
    ASSERT_TRUE(device.start({"--link", temp_.file("ttyR")})) << device.error();
    Ser2netProcess server;
    ASSERT_TRUE(server.start(temp_.str(), temp_.file("ttyR"), GetParam())) << server.error();
    MakeConfigFolder();
    std::ofstream(PortTable()) << "COM5=" << server.url() << "\n";
    WriteSettings("COM5", false);
    Start();
    ASSERT_TRUE(Session.connected);
    const SendResult shared = Send({QStringLiteral("ID?")});
    EXPECT_EQ(shared.exitCode, 0) << shared.err.toStdString();
    EXPECT_EQ(shared.out, QStringLiteral("VEXAL DEVSIM 1.0\n"));
    EXPECT_TRUE(shared.err.contains(QStringLiteral("COM5 is held by the running Vexal")))
        << shared.err.toStdString();
    EXPECT_EQ(LogLines(), Exchange(QStringLiteral("ID?"), QStringLiteral("VEXAL DEVSIM 1.0")));
    ClosePort(Session);
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteShareTest,
                         testing::Values(Ser2netProcess::Mode::Rfc2217, Ser2netProcess::Mode::Raw),
                         [](const testing::TestParamInfo<Ser2netProcess::Mode>& info) {
                             return std::string(
                                 info.param == Ser2netProcess::Mode::Raw ? "RawTcp" : "Rfc2217");
                         });

// A monitor's subscription: every completed exchange, typed, a script's and a poll's, pushed in
// the order they ended, each with its source and the very fields of Vexal's exchange log line.
TEST_F(ExchangeServiceTest, SubscribersGetEveryExchangeInOrderWithItsSource) {
    StartVexal(true, {{"AUTO_CLR", "ON"}});
    const std::string log = temp_.file("vexal.jsonl");
    const ScreenLogScope screenLog(log);
    ASSERT_TRUE(screenLog.Opened()) << screenLog.Error();
    std::string error;
    std::vector<std::unique_ptr<RawClient>> subscribers;
    for (int k = 0; k < kMaxSubscribers + 1; ++k) {
        subscribers.push_back(std::make_unique<RawClient>(SocketPath()));
        subscribers.back()->Write(FrameExchangeMessage(SubscribeRequestBody()));
        std::string body;
        ASSERT_TRUE(subscribers.back()->ReadMessage(body));
        ServiceMessage answer;
        ASSERT_TRUE(ParseServiceMessage(body, answer, error)) << error;
        if (k < kMaxSubscribers) {
            EXPECT_EQ(answer.kind, ServiceMessage::Kind::Subscribed) << body;
        } else {
            EXPECT_EQ(answer.kind, ServiceMessage::Kind::Answer) << body;
            EXPECT_EQ(answer.status, "busy") << "at most eight";
        }
    }
    subscribers.pop_back();
    EXPECT_EQ(Service().SubscriberCount(), kMaxSubscribers);

    ASSERT_TRUE(TypeCommandForLogLines(Screen(), QStringLiteral("ECHO typed"), 3));
    const SendResult script = Send({QStringLiteral("ECHO script")});
    EXPECT_EQ(script.exitCode, 0) << script.err.toStdString();
    {
        RawClient poller(SocketPath());
        ExchangeRequest poll;
        poll.port = "COM20";
        poll.command = "ECHO poll";
        poll.source = ExchangeSource::Poll;
        poller.Write(FrameExchangeMessage(ExchangeRequestBody(poll)));
        ExchangeReply reply;
        ASSERT_TRUE(poller.ReadReply(reply));
        EXPECT_EQ(reply.status, ExchangeStatus::Ok);
    }
    EXPECT_EQ(LogLines().mid(6), Exchange(QStringLiteral("ECHO poll"), QStringLiteral("poll")))
        << "a poll shows in the log as a script's exchange does";

    const std::string logText = ReadFileText(log);
    std::vector<nlohmann::json> logLines;
    for (std::size_t at = 0; at < logText.size();) {
        const std::size_t lf = logText.find('\n', at);
        logLines.push_back(nlohmann::json::parse(logText.substr(at, lf - at)));
        at = lf + 1;
    }
    ASSERT_EQ(logLines.size(), 3u);
    const std::vector<std::string> sources = {"typed", "script", "poll"};
    for (auto& subscriber : subscribers) {
        for (std::size_t k = 0; k < sources.size(); ++k) {
            std::string body;
            ASSERT_TRUE(subscriber->ReadMessage(body));
            nlohmann::json pushed = nlohmann::json::parse(body);
            EXPECT_EQ(pushed["kind"], "exchange");
            EXPECT_EQ(pushed["source"], sources[k]) << body;
            pushed.erase("kind");
            pushed.erase("source");
            EXPECT_EQ(pushed, logLines[k]) << "the exchange log's fields and values";
        }
    }
}

// A subscriber that stops reading is dropped once a megabyte waits for it: the exchanges run on
// at their pace, a subscriber that reads gets every one, and the stuck one finds the notice at
// the end of what it was sent.
TEST_F(ExchangeServiceTest, ASubscriberThatNeverReadsIsDroppedWithoutHoldingUpVexal) {
    StartVexal(false);
    RawClient stuck(SocketPath());
    RawClient reading(SocketPath());
    for (RawClient* client : {&stuck, &reading}) {
        client->Write(FrameExchangeMessage(SubscribeRequestBody()));
        std::string body;
        ASSERT_TRUE(client->ReadMessage(body));
    }
    // Each push carries a reply of 6000 bytes, its rendering and its hex: about 24 KB.
    constexpr int kExchanges = 80;
    SendRun script({QStringLiteral("--repeat"), QString::number(kExchanges),
                    QStringLiteral("--until-delimiter"), QStringLiteral("BYTES 6000")});
    int pushed = 0;
    std::string body;
    std::string last;
    int got = 0;
    bool stuckEnded = false;
    // The script's replies are taken as they come too, so that it never waits on its output. Once
    // the stuck subscriber is dropped it begins to read: the notice can only reach a reader, and
    // the service gives it a second before it closes.
    WaitUntil(
        [&] {
            script.Done();
            bool ended = false;
            while (reading.TakeMessage(body, ended)) {
                ++pushed;
            }
            while (!stuckEnded && Service().SubscriberCount() == 1 &&
                   stuck.TakeMessage(body, stuckEnded)) {
                last = body;
                ++got;
            }
            return pushed == kExchanges || ended;
        },
        kGuardMs);
    EXPECT_EQ(pushed, kExchanges) << "a subscriber that reads misses nothing";
    const SendResult result = script.Wait();
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(Service().SubscriberCount(), 1);

    while (!stuckEnded && stuck.ReadMessage(body)) {
        last = body;
        ++got;
    }
    ServiceMessage notice;
    std::string error;
    ASSERT_TRUE(ParseServiceMessage(last, notice, error)) << error;
    EXPECT_EQ(notice.kind, ServiceMessage::Kind::Dropped);
    EXPECT_LT(got, kExchanges + 2);
    // It may come again.
    RawClient again(SocketPath());
    again.Write(FrameExchangeMessage(SubscribeRequestBody()));
    ASSERT_TRUE(again.ReadMessage(body));
    ASSERT_TRUE(ParseServiceMessage(body, notice, error)) << error;
    EXPECT_EQ(notice.kind, ServiceMessage::Kind::Subscribed);
}

// Only a Vexal that says it holds the port takes the blame for it: a port another program holds
// is reported as in use by that program, with its path, also while a Vexal serves.
TEST_F(ExchangeServiceTest, APortBusyElsewhereIsNotLaidAtTheRunningVexal) {
    StartVexal(false);
    const std::unique_ptr<Device> other = StartDevice(21);
    const std::string otherLink = temp_.file("ttyV1");
    const int held = open(otherLink.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const SendResult busy =
        Send({QStringLiteral("--port"), QStringLiteral("COM21"), QStringLiteral("ID?")});
    close(held);
    EXPECT_EQ(busy.exitCode, 6);
    EXPECT_TRUE(busy.err.contains(QStringLiteral("COM21: in use")) &&
                busy.err.contains(QString::fromStdString(otherLink)))
        << busy.err.toStdString();
    EXPECT_FALSE(busy.err.contains(QStringLiteral("held by the running Vexal")))
        << busy.err.toStdString();
    EXPECT_EQ(OperationLog.LogLineCount, 0);

    // Free again, the port is vexal-send's own while Vexal keeps COM20.
    const SendResult own =
        Send({QStringLiteral("--port"), QStringLiteral("COM21"), QStringLiteral("ID?")});
    EXPECT_EQ(own.exitCode, 0) << own.err.toStdString();
    EXPECT_TRUE(own.err.isEmpty()) << own.err.toStdString();
    EXPECT_EQ(OperationLog.LogLineCount, 0);
}

// A Vexal whose window thread is stopped never answers: a script that needs its port ends after
// the response time-out plus the margin with its own status, instead of hanging.
TEST_F(ExchangeServiceTest, AStoppedVexalEndsTheScriptWithItsOwnStatus) {
    device_ = StartDevice(20);
    WriteSettings("COM20", false);
    QProcess vexal;
    vexal.start(QStringLiteral(VEXAL_PROGRAM), {});
    ASSERT_TRUE(RunUntil([&] { return RawClient(SocketPath()).Connected(); }, kGuardMs))
        << vexal.readAllStandardError().toStdString();
    const auto pid = static_cast<pid_t>(vexal.processId());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    const SendResult stopped = Send({QStringLiteral("ID?")});
    kill(pid, SIGKILL);
    vexal.waitForFinished(10000);
    ASSERT_TRUE(stopped.finished) << "the script does not hang";
    EXPECT_EQ(stopped.exitCode, 10) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.err.contains(QStringLiteral("did not answer")))
        << stopped.err.toStdString();
    EXPECT_TRUE(stopped.out.isEmpty());
}

TEST_F(ExchangeServiceTest, ALiveServiceIsNeverTakenOverAndAStaleSocketIsReplaced) {
    const std::string folder = temp_.file("svc");
    std::filesystem::create_directories(folder);
    const std::string path = ExchangeSocketPath(folder);
    std::string reason;
    {
        ExchangeService live;
        ASSERT_EQ(live.Open(folder, reason), ExchangeService::OpenResult::Opened) << reason;
        {
            ExchangeService second;
            EXPECT_EQ(second.Open(folder, reason), ExchangeService::OpenResult::LiveElsewhere);
        }
        RawClient client(path);
        EXPECT_TRUE(client.Connected()) << "the first still serves";
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // A Vexal killed with SIGKILL leaves its socket; the next start replaces it.
    device_ = StartDevice(20);
    WriteSettings("COM20", false);
    QProcess killed;
    killed.start(QStringLiteral(VEXAL_PROGRAM), {});
    ASSERT_TRUE(RunUntil([&] { return RawClient(SocketPath()).Connected(); }, kGuardMs))
        << "the real program opens its service: " << killed.readAllStandardError().toStdString();
    kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    EXPECT_FALSE(RawClient(SocketPath()).Connected()) << "stale: nobody listens";

    ASSERT_TRUE(std::filesystem::exists(SocketPath()));

    StartVexal(false);
    EXPECT_TRUE(RawClient(SocketPath()).Connected()) << "the socket answers again";
    const SendResult send = Send({QStringLiteral("ID?")});
    EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
}

} // namespace
