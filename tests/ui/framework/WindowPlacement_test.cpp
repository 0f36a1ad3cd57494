/*
 * Checks where windows are put on the primary screen, either centred or at a percentage of the
 * free space. The table tests cover the pure arithmetic, whose results are relative to the
 * screen's corner. The fixture tests then move real windows and compare their frames with that
 * arithmetic plus the screen's origin. The last one needs a primary screen away from (0, 0) and
 * starts the test program again with such a screen if it has none.
 */
#include "ui/framework/WindowPlacement.h"

#include "TempFolder.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace {

struct CentreCase {
    const char* name;
    QSize screen;
    QSize window;
    QPoint expected;
};

// x is half the screen minus half the window; y is the same less 30 and not below 0. Height 720
// gives 384 - 360 - 30 = -6, so 0, while x may go negative: 512 - 600 = -88.
const CentreCase kCentreCases[] = {
    {"400x300 on 1024x768: 384 - 150 - 30", {1024, 768}, {400, 300}, {312, 204}},
    {"taller than the screen minus 60: top at 0", {1024, 768}, {400, 720}, {312, 0}},
    {"exactly 60 short of the screen: top at 0", {1024, 768}, {400, 708}, {312, 0}},
    {"wider than the screen: negative x", {1024, 768}, {1200, 300}, {-88, 204}},
    {"odd sizes halve with truncation", {1025, 769}, {401, 301}, {312, 204}},
};

struct PercentCase {
    const char* name;
    QSize screen;
    QSize window;
    double px;
    double py;
    QPoint expected;
};

// Each coordinate is (screen - window) * percent / 100 with the fraction dropped: (1024 - 301) *
// 0.5 = 361.5 gives 361. A window wider than the screen is not clamped: -76 * 0.5 = -38.
const PercentCase kPercentCases[] = {
    {"TR (98, 3): 724 * 0.98 = 709.52", {1024, 768}, {300, 200}, 98, 3, {709, 17}},
    {"TL (3, 3)", {1024, 768}, {300, 200}, 3, 3, {21, 17}},
    {"COM settings (50, 20)", {1024, 768}, {301, 201}, 50, 20, {361, 113}},
    {"0 is the top-left corner", {1024, 768}, {300, 200}, 0, 0, {0, 0}},
    {"100 is the bottom-right corner", {1024, 768}, {300, 200}, 100, 100, {724, 568}},
    {"wider than the screen truncates toward zero", {1024, 768}, {1100, 200}, 50, 0, {-38, 0}},
};

} // namespace

TEST(WindowPlacement, CentredPositions) {
    for (const CentreCase& c : kCentreCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CenteredWindowPosition(c.screen, c.window), c.expected);
    }
}

TEST(WindowPlacement, PercentPositions) {
    for (const PercentCase& c : kPercentCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PercentWindowPosition(c.screen, c.window, c.px, c.py), c.expected);
    }
}

class WindowPlacementTest : public UiTest {};

TEST_F(WindowPlacementTest, MovesARealWindowWithoutResizingIt) {
    QWidget window;
    window.setObjectName(QStringLiteral("placed"));
    window.resize(300, 200);
    window.show();
    // Taken after show(), since a frame that has not been shown does not yet include the window
    // manager's decoration.
    const QSize size = window.frameGeometry().size();
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    CenterWindowOnScreen(&window);
    EXPECT_EQ(window.frameGeometry().topLeft(),
              origin + CenteredWindowPosition(PrimaryScreenSize(), size));
    PlaceWindowAtPercent(&window, 98, 3);
    EXPECT_EQ(window.frameGeometry().topLeft(),
              origin + PercentWindowPosition(PrimaryScreenSize(), size, 98, 3));
    EXPECT_EQ(window.frameGeometry().size(), size);
}

// With the primary screen away from the desktop's origin (a second monitor on its left), both
// operations place on the primary screen. The offscreen platform starts with one screen at
// (0, 0), so the test runs itself again in a process whose only screen stands at (1920, 100).
TEST_F(WindowPlacementTest, PlacesOnThePrimaryScreenWhereverItStands) {
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    if (primary.topLeft() == QPoint(0, 0)) {
        // The variable marks the child run. A child that still finds its screen at (0, 0) fails
        // here instead of starting another child without end.
        ASSERT_EQ(std::getenv("VEXAL_MOVED_SCREEN_RUN"), nullptr)
            << "the moved screen was not set up";
        // Has to stay in scope until the child has finished, because the child reads its screen
        // layout from this folder.
        TempFolder dir;
        const QString config = QString::fromStdString(dir.file("screens.json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [{"name": "right", "x": 1920, "y": 100,)"
                   R"( "width": 1024, "height": 768}]})");
        // Writes out the buffered text before the child opens the file.
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces any platform inherited from the environment, so the child gets the configured
        // screen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("VEXAL_MOVED_SCREEN_RUN"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        // Puts the child's error output into readAll() too, so a failure below shows all it
        // printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter limits the child to this one test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WindowPlacementTest."
                                    "PlacesOnThePrimaryScreenWhereverItStands")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // The exit code means something only after a normal exit; gtest returns nonzero when a
        // test failed.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        // The parent has nothing left to check: the placement was tested in the child.
        return;
    }
    // Reached in the child, or directly on a desktop whose primary screen is not at the origin.
    QWidget window;
    window.setObjectName(QStringLiteral("placed"));
    window.resize(300, 200);
    window.show();
    const QSize size = window.frameGeometry().size();
    CenterWindowOnScreen(&window);
    EXPECT_EQ(window.frameGeometry().topLeft(),
              primary.topLeft() + CenteredWindowPosition(primary.size(), size));
    PlaceWindowAtPercent(&window, 98, 3);
    EXPECT_EQ(window.frameGeometry().topLeft(),
              primary.topLeft() + PercentWindowPosition(primary.size(), size, 98, 3));
}
