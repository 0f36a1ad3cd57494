/*
 * Checks COneshotMsgPos, a message window without buttons that closes by itself after its
 * interval: its look and place, its resistance to input, and the option to stay where it was
 * moved. The fixed-wait divisor keeps the runs short.
 */
#include "ui/messages/COneshotMsgPos.h"

#include "UiTestSupport.h"

#include "ui/framework/UiClock.h"

#include <QElapsedTimer>

class COneshotMsgPosTest : public UiTest {};

TEST_F(COneshotMsgPosTest, CaptionBarWithoutCloseBoxAndTheMessageCentred) {
    // 2000 / 10 leaves the window open for 200 ms.
    const ScopedFixedWaitDivisor fast(10);
    COneshotMsgPos dialog;
    dialog.intervalMs = 2000;
    dialog.message = QStringLiteral("COM3 is connected.");
    Qt::WindowFlags flags;
    // No actions: the window has to end by its own timer, and the answer just records what was
    // shown.
    ModalAnswer answer({});
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("COneshotMsgPos"));
        flags = window->windowFlags();
    });
    dialog.DoModal();
    const SeenModal& seen = answer.Seen();
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal : Infomation"));
    EXPECT_EQ(seen.Line(QStringLiteral("messageLine")).text, dialog.message);
    EXPECT_TRUE(seen.buttons.isEmpty());
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(seen.client, dialog.DluRect(0, 0, 167, 36).size());
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TEST_F(COneshotMsgPosTest, NoKeyOrClickEndsItBeforeItsInterval) {
    const ScopedFixedWaitDivisor fast(4); // 500 ms
    COneshotMsgPos dialog;
    dialog.intervalMs = 2000;
    dialog.message = QStringLiteral("wait");
    QElapsedTimer clock;
    // Started before DoModal so that the measured time covers the whole interval.
    clock.start();
    // Each of these inputs would close an ordinary dialog; here the run must still last 2000 / 4 =
    // 500 ms.
    ModalAnswer answer({ModalAction::Key(Qt::Key_Escape), ModalAction::Key(Qt::Key_Return),
                        ModalAction::Key(Qt::Key_Space), ModalAction::Click(),
                        ModalAction::CloseBox(), ModalAction::Wait(20)});
    dialog.DoModal();
    EXPECT_TRUE(answer.Answered());
    EXPECT_GE(clock.elapsed(), 500);
}

TEST_F(COneshotMsgPosTest, SkipPlacementLeavesTheFrameworksPosition) {
    const ScopedFixedWaitDivisor fast(20);
    COneshotMsgPos dialog;
    dialog.intervalMs = 2000;
    dialog.skipPlacement = true;
    // Moved before DoModal, which must then leave the window there instead of centring it.
    dialog.move(5, 7);
    const SeenModal seen = AnswerWhile([&] { dialog.DoModal(); }, {});
    EXPECT_EQ(seen.frame.topLeft(), QPoint(5, 7));
}
