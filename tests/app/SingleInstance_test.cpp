/*
 * Checks that TryInstanceLock gives a descriptor to one holder at a time and, when it fails, tells
 * a lock already held from a folder it can't use.
 */
#include "app/SingleInstance.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(SingleInstanceLockTest, SecondLockOnTheSameFileIsRefused) {
    TempFolder temp;
    bool held = false;
    const int first = TryInstanceLock(temp.str(), held);
    ASSERT_GE(first, 0);
    const int second = TryInstanceLock(temp.str(), held);
    EXPECT_LT(second, 0);
    EXPECT_TRUE(held);
    close(first);
    const int third = TryInstanceLock(temp.str(), held);
    EXPECT_GE(third, 0) << "closing the holder releases the lock";
    close(third);
}

// Starting with held set to true proves that the call itself clears it.
TEST(SingleInstanceLockTest, MissingFolderCannotCreate) {
    TempFolder temp;
    bool held = true;
    EXPECT_LT(TryInstanceLock(temp.file("no/such/folder"), held), 0);
    EXPECT_FALSE(held);
}

} // namespace
