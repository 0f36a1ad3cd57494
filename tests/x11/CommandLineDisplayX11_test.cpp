// The terminal screen's command line display on a real X server (an Xvfb of the test's own, with
// its own cookie, runtime folder and display number), on the xcb platform: a blink is drawn by a
// copy the server makes, and what the window shows is, pixel for pixel, what Qt paints of the
// line; where the copy would not be sound the line is repainted.
#include "TempFolder.h"
#include "ui/terminal/CommandLineDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#if defined(__SANITIZE_THREAD__)
// Qt's threads (the xcb platform's event reader, the session bus's thread) synchronise through
// code that is not built for ThreadSanitizer; races within those libraries are let pass.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6XcbQpa.so\nrace:libQt6DBus.so\n"
           "race:libxcb.so\nrace:libglib-2.0.so\n";
}
#endif

namespace {

// An authority file with one cookie for every display of this machine (family "wild", no
// display number), for the server to demand and the client to give.
void WriteCookie(const std::filesystem::path& path) {
    std::random_device random;
    std::string cookie(16, '\0');
    for (char& c : cookie) {
        c = static_cast<char>(random());
    }
    auto counted = [](const std::string& field) {
        return std::string{static_cast<char>(field.size() >> 8), static_cast<char>(field.size())} +
               field;
    };
    const std::string entry = std::string("\xff\xff", 2) + counted("") + counted("") +
                              counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
    std::ofstream(path, std::ios::binary) << entry;
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
}

// Xvfb on the first free display, started once for all tests of the program; its display
// number once it takes clients.
class Xvfb {
public:
    static bool Installed() {
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "";
        for (size_t at = 0; at <= dirs.size();) {
            const size_t end = std::min(dirs.find(':', at), dirs.size());
            if (access((dirs.substr(at, end - at) + "/Xvfb").c_str(), X_OK) == 0) {
                return true;
            }
            at = end + 1;
        }
        return false;
    }

    explicit Xvfb(const std::filesystem::path& cookie) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        const std::string auth = cookie.string();
        std::array<const char*, 12> argv{"Xvfb",       "-displayfd", fd.c_str(), "-auth",
                                         auth.c_str(), "-nolisten",  "tcp",      "-screen",
                                         "0",          "640x480x24", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr,
                                         const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(fds[0]);
            return;
        }
        // The number comes once the server listens (a generous bound for a loaded machine).
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        while (poll(&ready, 1, 60000) == 1) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }

    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    const std::optional<std::string>& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::optional<std::string> display_;
};

xcb_connection_t* Connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// What the X server shows of the window around widget, in the widget's coordinates.
QImage ShownPixels(QWidget* widget, const QRect& area) {
    const QPoint at = widget->mapTo(widget->window(), area.topLeft());
    xcb_connection_t* connection = Connection();
    const xcb_get_image_cookie_t cookie = xcb_get_image(
        connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(widget->window()->winId()),
        static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()),
        static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->depth != 24 ||
        xcb_get_image_data_length(reply.get()) != area.width() * area.height() * 4) {
        return {};
    }
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

// Qt's own drawing of the whole line as it stands.
QImage Drawn(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Paint events of one widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

class CommandLineDisplayX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Xvfb::Installed()) {
            return;
        }
        folder_ = new TempFolder;
        const std::filesystem::path cookie = folder_->path() / "cookie";
        WriteCookie(cookie);
        const std::filesystem::path runtime = folder_->path() / "run";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        xvfb_ = new Xvfb(cookie);
        if (!xvfb_->Display()) {
            return;
        }
        setenv("DISPLAY", xvfb_->Display()->c_str(), 1);
        setenv("XAUTHORITY", cookie.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder_->path() / "config").c_str(), 1);
        // No session bus of the machine's: one in the test's own folder, which is not there.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (runtime / "bus").string()).c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        // As the program draws (its window system set-up).
        setenv("QT_XCB_NO_MITSHM", "1", 1);
        unsetenv("QT_QPA_PLATFORM");
        app_ = new QApplication(argc_, argv_.data());
    }

    static void TearDownTestSuite() {
        delete app_;
        delete xvfb_;
        delete folder_;
    }

    void SetUp() override {
        if (!Xvfb::Installed()) {
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        }
        ASSERT_NE(app_, nullptr) << "Xvfb did not start";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        window_ = std::make_unique<QWidget>();
        window_->setGeometry(20, 20, 240, 60);
        QPalette colours = window_->palette();
        colours.setColor(QPalette::Window, QColor(0x20, 0x30, 0x80));
        colours.setColor(QPalette::WindowText, QColor(0xF0, 0xE0, 0x40));
        window_->setPalette(colours);
        // As the terminal screen sets it up: the terminal font, opaque.
        line_ = new CommandLineDisplay(window_.get());
        line_->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 12));
        line_->setAttribute(Qt::WA_OpaquePaintEvent);
        line_->setGeometry(10, 10, 200, QFontMetrics(line_->font()).height());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->repaint();
    }

    // Shows text as a blink does; the paint events it took.
    int Show(const char* text) {
        QCoreApplication::sendPostedEvents();
        PaintCount paints(line_);
        line_->ShowText(QString::fromLatin1(text), true);
        return paints.count;
    }

    bool ShowsWhatQtDraws() const { return ShownPixels(line_, line_->rect()) == Drawn(line_); }

    static inline int argc_ = 3;
    static inline std::array<char*, 4> argv_{const_cast<char*>("x11_tests"),
                                             const_cast<char*>("-platform"),
                                             const_cast<char*>("xcb"), nullptr};
    static inline TempFolder* folder_ = nullptr;
    static inline Xvfb* xvfb_ = nullptr;
    static inline QApplication* app_ = nullptr;
    std::unique_ptr<QWidget> window_;
    CommandLineDisplay* line_ = nullptr;
};

TEST_F(CommandLineDisplayX11Test, BlinkIsCopiedByTheServerAndShowsWhatQtDraws) {
    struct Blink {
        const char* off;
        const char* on;
    };
    // The mark at the end of the line and over a character within it.
    for (const Blink& blink : {Blink{"AT+RST", "AT+RST|"}, Blink{"AT+RST", "AT|RST"}}) {
        SCOPED_TRACE(blink.on);
        Show(blink.off);
        // The first blink and its return are painted; from then on the server copies.
        for (int i = 0; i < 6; ++i) {
            const bool on = i % 2 == 0;
            const int paints = Show(on ? blink.on : blink.off);
            EXPECT_EQ(paints, i == 0 ? 1 : 0) << i;
            EXPECT_TRUE(ShowsWhatQtDraws()) << i;
        }
        // The backing store holds the copied state too (the last paint left the mark on): a window
        // that covered the line and goes leaves an expose that Qt answers from its backing store,
        // not by painting again.
        const QImage expected = Drawn(line_);
        xcb_connection_t* connection = Connection();
        const xcb_window_t cover = xcb_generate_id(connection);
        const std::uint32_t values[] = {0xFF0000, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, cover,
                          xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root, 0, 0, 400,
                          200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, cover);
        ASSERT_NE(ShownPixels(line_, line_->rect()), expected);
        PaintCount paints(line_);
        xcb_destroy_window(connection, cover);
        xcb_flush(connection);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return ShownPixels(line_, line_->rect()) == expected; }, 30000));
        EXPECT_EQ(paints.count, 0);
    }
}

TEST_F(CommandLineDisplayX11Test, CoveredCellOrChangedTextIsRepainted) {
    Show("ECHO 1");
    Show("ECHO 1|");
    Show("ECHO 1");
    ASSERT_EQ(Show("ECHO 1|"), 0);

    // A widget over the right half of the mark's cell and the rest of the line: the line is
    // repainted, and the copy draws nothing over the widget.
    const QFontMetricsF metrics(line_->font());
    const int coverFrom = static_cast<int>(metrics.horizontalAdvance(QStringLiteral("ECHO 1")) +
                                           metrics.horizontalAdvance(QLatin1Char('|')) / 2);
    auto* cover = new QWidget(window_.get());
    cover->setAutoFillBackground(true);
    QPalette red = cover->palette();
    red.setColor(QPalette::Window, Qt::red);
    cover->setPalette(red);
    cover->setGeometry(line_->geometry().adjusted(coverFrom, 0, 0, 0));
    cover->show();
    cover->repaint();
    EXPECT_EQ(Show("ECHO 1"), 1);
    const QRect open(0, 0, coverFrom, line_->height());
    EXPECT_EQ(ShownPixels(line_, open), Drawn(line_).copy(open));
    const QImage covered = ShownPixels(line_, line_->rect().adjusted(coverFrom, 0, 0, 0));
    ASSERT_FALSE(covered.isNull());
    QImage allRed(covered.size(), QImage::Format_RGB32);
    allRed.fill(Qt::red);
    EXPECT_EQ(covered, allRed);
    // Uncovered, the kept cell serves again.
    delete cover;
    window_->repaint();
    EXPECT_EQ(Show("ECHO 1|"), 0);
    EXPECT_TRUE(ShowsWhatQtDraws());

    // Typed between two blinks: repainted, and the new line's blink is copied from its return on.
    struct Step {
        const char* text;
        int paints;
    };
    for (const Step& step :
         {Step{"ECHO 12", 1}, Step{"ECHO 12|", 1}, Step{"ECHO 12", 0}, Step{"ECHO 12|", 0}}) {
        SCOPED_TRACE(step.text);
        EXPECT_EQ(Show(step.text), step.paints);
        EXPECT_TRUE(ShowsWhatQtDraws());
    }

    // Another colour: the cells kept in the old one are not shown again.
    QPalette colours = line_->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    line_->setPalette(colours);
    line_->repaint();
    for (const char* text : {"ECHO 12", "ECHO 12|", "ECHO 12"}) {
        SCOPED_TRACE(text);
        Show(text);
        EXPECT_TRUE(ShowsWhatQtDraws());
    }
}

} // namespace
