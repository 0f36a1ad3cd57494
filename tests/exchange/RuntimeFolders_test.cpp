// The runtime folder of the lock and the socket, and the socket's address in it.
#include "exchange/RuntimeFolders.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LockFolderPathTest, PrefersRuntimeDirElsePrivateTmpFolder) {
    TempFolder temp;
    setenv("XDG_RUNTIME_DIR", temp.str().c_str(), 1);
    EXPECT_EQ(LockFolderPath(), temp.str());
    unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = LockFolderPath();
    ASSERT_FALSE(folder.empty());
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
}

TEST(ExchangeSocketAddressTest, TheSocketInTheFolderOrAReason) {
    sockaddr_un address{};
    std::string reason;
    ASSERT_TRUE(ExchangeSocketAddress("/run/user/1000", address, reason)) << reason;
    EXPECT_EQ(address.sun_family, AF_UNIX);
    EXPECT_STREQ(address.sun_path, "/run/user/1000/Vexal.exchange.sock");
    EXPECT_EQ(ExchangeSocketPath("/run/user/1000"), address.sun_path);

    EXPECT_FALSE(ExchangeSocketAddress("", address, reason)) << "no runtime folder";
    EXPECT_FALSE(reason.empty());
    reason.clear();
    // sun_path holds 108 bytes with its NUL: a longer path is refused, never cut short.
    const std::string deep = "/" + std::string(sizeof address.sun_path, 'x');
    EXPECT_FALSE(ExchangeSocketAddress(deep, address, reason));
    EXPECT_NE(reason.find("too long"), std::string::npos) << reason;
}

} // namespace
