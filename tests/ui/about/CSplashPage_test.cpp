/*
 * Runs the splash page modally and checks that it ends by its own timer, not through the user. One
 * test measures the full two seconds with undivided waits; the other shortens the waits and spends
 * the time on keys and the close box, which must leave the splash open.
 */
#include "ui/about/CSplashPage.h"

#include "UiTestSupport.h"

#include "ui/about/ProductTexts.h"
#include "ui/framework/UiClock.h"

#include <QElapsedTimer>
#include <QLabel>

class CSplashPageTest : public UiTest {};

// At real speed: start-up goes on only when the splash has gone by itself.
TEST_F(CSplashPageTest, EndsByItselfAfterTwoSeconds) {
    // A divisor other than 1 would shorten the wait and make the limits below meaningless.
    ASSERT_EQ(FixedWaitDivisor(), 1);
    CSplashPage splash;
    QElapsedTimer clock;
    clock.start();
    // With no actions the answer only records the window, so nothing but the splash itself can end
    // DoModal.
    ModalAnswer answer({});
    answer.SetOnSeen([](QWidget* window) { SaveShot(window, QStringLiteral("CSplashPage")); });
    const int code = splash.DoModal();
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(splash.isVisible());
    // The lower limit is strict; the upper one leaves 3000 ms for a slow machine, so 2000 to 4999
    // ms passes.
    EXPECT_GE(elapsed, 2000);
    EXPECT_LT(elapsed, 2000 + 3000);
}

TEST_F(CSplashPageTest, NoCaptionAlwaysOnTopWithTheProductTexts) {
    const ScopedFixedWaitDivisor fast(10);
    CSplashPage splash;
    Qt::WindowFlags flags;
    bool nameBold = false;
    QStringList clipped;
    ModalAnswer answer({ModalAction::Key(Qt::Key_Escape), ModalAction::Key(Qt::Key_Return),
                        ModalAction::CloseBox(), ModalAction::Wait(10)});
    // The closing Wait makes the answer complete only if the splash outlived Esc, Return and the
    // close box.
    answer.SetOnSeen([&](QWidget* window) {
        flags = window->windowFlags();
        nameBold = window->findChild<QLabel*>(QStringLiteral("nameLine"))->font().bold();
        clipped = ClippedLines(window);
    });
    splash.DoModal();
    const SeenModal& seen = answer.Seen();
    EXPECT_TRUE(answer.Answered()); // all keys were pressed while it stayed open
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(nameBold);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(seen.Line(QStringLiteral("nameLine")).text, QStringLiteral("Vexal  (Ver. 1.00)"));
    EXPECT_EQ(seen.Line(QStringLiteral("buildLine")).text, QStringLiteral("Build 2026-01-15"));
    EXPECT_EQ(seen.Line(QStringLiteral("descriptionLine")).text,
              QStringLiteral("Serial Port Terminal"));
    EXPECT_EQ(seen.Line(QStringLiteral("makerLine")).text,
              QStringLiteral("BELMORIS QUADREL CO.,LTD."));
    // The position is scaled from dialog units, while the picture keeps its fixed size of 70 x 64
    // pixels.
    EXPECT_EQ(seen.Line(QStringLiteral("logoPicture")).geometry,
              QRect(QPoint(splash.DluX(15), splash.DluY(18)), QSize(70, 64)));
    EXPECT_EQ(seen.client, splash.DluRect(0, 0, 220, 82).size());
}
