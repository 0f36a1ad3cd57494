// The table of window openers: its rows follow the menu, and opening by a row keeps the one
// window of a kind (a stale one told to close goes first) or opens another each time.
#include "app/WindowOpeners.h"

#include "AppWindowTest.h"
#include "app/CVexalDlg.h"
#include "state/NoticeFlags.h"
#include "ui/fkey/CSetMem.h"
#include "ui/framework/CModelessWindow.h"
#include "ui/terminal/CTerminalScreen.h"

#include <gtest/gtest.h>

#include <QAction>

#include <vector>

// Checks the opener table as plain data first, then through a running main window. The expected
// order is derived from MainMenuLayout, so a changed menu needs no edit here. The other tests open
// windows by row, by menu action or by the terminal screen's request, then compare two views of
// the result: the pointer in dialog_->Window(command) and the shared open flags. Closing takes
// effect later, so they wait for deletion before looking at a flag or opening again.
TEST(WindowOpenerTable, RowsFollowTheMenuOrderOncePerWindowCommand) {
    std::vector<MenuCommand> menuOrder;
    for (const MenuEntry& menu : MainMenuLayout()) {
        for (const MenuItemEntry& item : menu.items) {
            if (FindWindowOpener(item.command) != nullptr) {
                menuOrder.push_back(item.command);
            }
        }
    }
    std::vector<MenuCommand> rows;
    for (const WindowOpener& row : WindowOpeners()) {
        rows.push_back(row.command);
        // Compares addresses, not contents: of two rows with the same command the lookup could
        // return only one, and the other would fail here.
        EXPECT_EQ(FindWindowOpener(row.command), &row);
        EXPECT_NE(row.make, nullptr);
    }
    EXPECT_EQ(rows, menuOrder) << "every row is a menu item, in the menu's order";
}

namespace {
class WindowOpenersTest : public AppWindowTest {
protected:
    void TearDown() override {
        // gtest runs this even after a failed ASSERT has left the test body early, so open windows
        // are closed then too.
        CloseOtherWindows();
        AppWindowTest::TearDown();
    }
};
} // namespace

TEST_F(WindowOpenersTest, OpeningByARowKeepsOneWindowOfAKindOrOpensAnother) {
    // With START_DISP on, start-up opens a terminal screen itself, and that row would not begin
    // without a window.
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    for (const WindowOpener& row : WindowOpeners()) {
        SCOPED_TRACE(static_cast<int>(row.command));
        // A reference to the main window's own pointer, so after each OpenModeless it shows the
        // newest window.
        QPointer<QWidget>& window = dialog_->Window(row.command);
        CModelessWindow* first = OpenModeless(row, *dialog_);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(window.data(), first);
        if (row.openFlag != nullptr) {
            EXPECT_TRUE(*row.openFlag);
            EXPECT_EQ(OpenModeless(row, *dialog_), nullptr) << "one at a time";
            if (row.closeStaleFirst) {
                // Told to close, it has not had its tick: the next opens after it has gone.
                first->RequestClose();
                // A QPointer turns null when the window is deleted, so the check below can be made
                // whether the stale window is gone or only hidden.
                const QPointer<QWidget> stale = first;
                CModelessWindow* second = OpenModeless(row, *dialog_);
                ASSERT_NE(second, nullptr);
                EXPECT_TRUE(stale.isNull() || !stale->isVisible());
                EXPECT_TRUE(*row.openFlag);
                first = second;
            }
        } else {
            // The main window's pointer moves on to the second window, so the first must be held
            // here to be closed.
            const QPointer<QWidget> older = first;
            ASSERT_NE(OpenModeless(row, *dialog_), nullptr);
            EXPECT_NE(window.data(), older.data()) << "another each time";
            older->close();
        }
        window->close();
        ASSERT_TRUE(WaitForDeletion(window));
        if (row.openFlag != nullptr) {
            EXPECT_FALSE(*row.openFlag);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The function key table's two openers

TEST_F(WindowOpenersTest, FunctionKeyTableOpensFromTheMenuAndFromTheTerminalScreen) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    const auto Enabled = [&](MenuCommand command) {
        return dialog_->MenuAction(command)->isEnabled();
    };
    dialog_->MenuAction(MenuCommand::FunctionKeyTable)->trigger();
    QPointer<QWidget> table = dialog_->Window(MenuCommand::FunctionKeyTable);
    ASSERT_FALSE(table.isNull());
    EXPECT_TRUE(FunctionKeyTableOpen);
    // The menu item is not greyed at once, so its state is polled while events run.
    EXPECT_TRUE(RunUntil([&] { return !Enabled(MenuCommand::FunctionKeyTable); }));
    // Once open, the menu opens no second one.
    dialog_->MenuAction(MenuCommand::FunctionKeyTable)->trigger();
    EXPECT_EQ(dialog_->Window(MenuCommand::FunctionKeyTable), table);
    // Closing is asked for through the shared flag; the window goes later, hence the wait.
    FunctionKeyTableCloseRequest = true;
    EXPECT_TRUE(WaitForDeletion(table));
    EXPECT_TRUE(RunUntil([&] { return Enabled(MenuCommand::FunctionKeyTable); }));

    // The terminal screen's context menu raises the request the main window serves.
    dialog_->MenuAction(MenuCommand::TerminalScreen)->trigger();
    auto* screen =
        qobject_cast<CTerminalScreen*>(dialog_->Window(MenuCommand::TerminalScreen).data());
    ASSERT_NE(screen, nullptr);
    screen->RequestFunctionKeyTable();
    // No events have run since the call, so the request must still be standing; it is cleared once
    // the main window has served it.
    EXPECT_TRUE(FunctionKeyTableOpenRequest);
    ASSERT_TRUE(RunUntil([&] { return !dialog_->Window(MenuCommand::FunctionKeyTable).isNull(); }));
    EXPECT_FALSE(FunctionKeyTableOpenRequest);
    EXPECT_TRUE(FunctionKeyTableOpen);
    EXPECT_NE(qobject_cast<CSetMem*>(dialog_->Window(MenuCommand::FunctionKeyTable).data()),
              nullptr);
}
