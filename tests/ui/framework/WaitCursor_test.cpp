/*
 * Checks the wait cursor through Qt's application-wide override cursor: nested spans share one
 * visible state, a message box suspends it, and it can be put back after something else changed
 * it.
 */
#include "ui/framework/WaitCursor.h"

#include "UiTestSupport.h"

#include "ui/messages/MessageDialogs.h"

#include <QApplication>
#include <QCursor>

namespace {

// BlankCursor stands for "no override", so a really blank override would look the same; checks
// that need the difference ask overrideCursor() for null.
Qt::CursorShape ShownOverride() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr ? cursor->shape() : Qt::BlankCursor;
}

} // namespace

class WaitCursorTest : public UiTest {};

TEST_F(WaitCursorTest, SpansNestAndEndWithTheOutermost) {
    {
        const WaitCursorSpan outer;
        EXPECT_TRUE(WaitCursorShown());
        EXPECT_EQ(ShownOverride(), Qt::WaitCursor);
        {
            const WaitCursorSpan inner;
            EXPECT_EQ(ShownOverride(), Qt::WaitCursor);
        }
        // The end of the inner span must leave the cursor alone while the outer one lives.
        EXPECT_TRUE(WaitCursorShown());
        EXPECT_EQ(ShownOverride(), Qt::WaitCursor);
    }
    EXPECT_FALSE(WaitCursorShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EndWaitCursor(); // an unmatched end does nothing
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WaitCursorTest, AMessageInsideASpanShowsTheNormalCursorAndTheWaitCursorReturns) {
    const WaitCursorSpan span;
    // Starts as the wait cursor so that the check below fails if the callback never runs.
    Qt::CursorShape duringMessage = Qt::WaitCursor;
    ModalAnswer answer({ModalAction::Key(Qt::Key_Return)});
    answer.SetOnSeen([&](QWidget*) { duringMessage = ShownOverride(); });
    ShowInfoBox(QStringLiteral(": Information"), QStringLiteral("x"), {}, {});
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(duringMessage, Qt::BlankCursor); // no override while the user is asked
    EXPECT_EQ(ShownOverride(), Qt::WaitCursor);
}

TEST_F(WaitCursorTest, RestoreBringsTheWaitCursorBackAfterAnotherOverride) {
    const WaitCursorSpan span;
    // Replaces the top of Qt's override stack instead of pushing, so the span still has one entry
    // to remove.
    QApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
    RestoreWaitCursor();
    EXPECT_EQ(ShownOverride(), Qt::WaitCursor);
}
