// The table of window openers: its rows follow the menu, and opening by a row keeps the one
// window of a kind (a stale one told to close goes first) or opens another each time.
#include "app/WindowOpeners.h"

#include "AppWindowTest.h"
#include "app/CVexalDlg.h"
#include "state/NoticeFlags.h"
#include "ui/framework/CModelessWindow.h"

#include <gtest/gtest.h>

#include <vector>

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
        EXPECT_EQ(FindWindowOpener(row.command), &row);
        EXPECT_NE(row.make, nullptr);
        EXPECT_NE(row.refused, nullptr);
    }
    EXPECT_EQ(rows, menuOrder) << "every row is a menu item, in the menu's order";
}

namespace {
class WindowOpenersTest : public AppWindowTest {};
} // namespace

TEST_F(WindowOpenersTest, OpeningByARowKeepsOneWindowOfAKindOrOpensAnother) {
    WriteIni({{"START_DISP", "OFF"}});
    Start();
    for (const WindowOpener& row : WindowOpeners()) {
        SCOPED_TRACE(static_cast<int>(row.command));
        QPointer<QWidget> window;
        CModelessWindow* first = OpenModeless(row, window, dialog_.get());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(window.data(), first);
        if (row.openFlag != nullptr) {
            EXPECT_TRUE(*row.openFlag);
            EXPECT_EQ(OpenModeless(row, window, dialog_.get()), nullptr) << "one at a time";
            if (row.closeStaleFirst) {
                // Told to close, it has not had its tick: the next opens after it has gone.
                first->RequestClose();
                const QPointer<QWidget> stale = first;
                CModelessWindow* second = OpenModeless(row, window, dialog_.get());
                ASSERT_NE(second, nullptr);
                EXPECT_TRUE(stale.isNull() || !stale->isVisible());
                EXPECT_TRUE(*row.openFlag);
                first = second;
            }
        } else {
            const QPointer<QWidget> older = first;
            ASSERT_NE(OpenModeless(row, window, dialog_.get()), nullptr);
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
