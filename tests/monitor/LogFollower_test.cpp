/*
 * Exercises LogFollower on real files that grow, are cut short, are replaced or cannot be opened.
 * Reader wraps a follower and gathers its lines and restarts over a whole test, while Append or
 * ExchangeLog changes the file by its path. The file must exist before a Reader opens it, and
 * tests wait for a total number of lines, since lines read before a restart are kept.
 */
#include "monitor/core/LogFollower.h"
#include "monitor/core/MonitorRecord.h"

#include "TempFolder.h"
#include "terminal/ExchangeLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Follows the file until `done` holds for the lines read, waiting on the follower's descriptor.
class Reader {
public:
    // A constructor cannot use ASSERT, which returns from the function, so the outcome is kept in
    // opened for the test to check.
    explicit Reader(const std::string& path) {
        std::string error;
        opened = follower.Open(path, error);
        EXPECT_TRUE(opened) << error;
    }
    LogFollower::Step ReadAll() {
        std::string error;
        LogFollower::Step step;
        // One call may stop with more to read, or on a restart before the new content is
        // delivered, so both steps go round again. Each line is copied into a string that outlives
        // the callback.
        do {
            step = follower.ReadNew([&](std::string_view line) { lines.emplace_back(line); }, 4096,
                                    error);
            restarts += step == LogFollower::Step::Restarted ? 1 : 0;
        } while (step == LogFollower::Step::More || step == LogFollower::Step::Restarted);
        return step;
    }
    // Reads once before waiting, so lines already in the file need no event. Each poll ends after
    // at most a second and a read follows whatever it returned, so a missed event costs a delay,
    // not the test. After 30 seconds the condition alone decides.
    template <typename Done> bool WaitFor(Done done) {
        const auto guard = Clock::now() + std::chrono::seconds(30);
        ReadAll();
        while (!done() && Clock::now() < guard) {
            pollfd watch{follower.WatchFd(), POLLIN, 0};
            poll(&watch, 1, 1000);
            ReadAll();
        }
        return done();
    }
    LogFollower follower;
    bool opened = false;
    std::vector<std::string> lines;
    int restarts = 0;
};

// Creates the file when it is missing, even for empty bytes. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void Append(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

TEST(LogFollower, TwoWritersAppendingAreReadWholeAndInEachWritersOrder) {
    TempFolder folder;
    const std::string path = folder.file("exchanges.jsonl");
    Append(path, "");
    Reader reader(path);
    ASSERT_TRUE(reader.opened);
    constexpr int kLines = 3000;
    // Each thread opens the path through its own ExchangeLog, so the two writers share nothing but
    // the file.
    auto writer = [&](const std::string& port) {
        ExchangeLog log;
        std::string error;
        ASSERT_TRUE(log.Open(path, error)) << error;
        for (int i = 0; i < kLines; ++i) {
            ExchangeRecord record;
            record.written = std::chrono::system_clock::now();
            record.port = port;
            record.command = std::to_string(i);
            // Reply lengths run from 0 to 299 and start over, so the lines differ in size.
            record.reply = std::string(static_cast<size_t>(i % 300), 'x');
            record.replyBytes = record.reply;
            ASSERT_TRUE(log.Append(record));
        }
    };
    std::thread first(writer, "COM1");
    std::thread second(writer, "COM2");
    // This must not be an ASSERT: returning before the joins would destroy running threads and end
    // the process.
    EXPECT_TRUE(reader.WaitFor([&] { return reader.lines.size() >= 2 * kLines; }));
    first.join();
    second.join();
    reader.WaitFor([&] { return reader.lines.size() >= 2 * kLines; });
    ASSERT_EQ(reader.lines.size(), 2u * kLines);
    TextPool pool;
    int next[2] = {0, 0};
    for (const std::string& line : reader.lines) {
        const MonitorRecord record = ParseExchangeLine(line, pool, 0);
        ASSERT_FALSE(record.malformed) << line;
        // Lines of the two ports may interleave freely, but each port's commands must count up
        // from 0 without a gap or a repeat.
        const int writerIndex = pool.Port(record) == "COM1" ? 0 : 1;
        EXPECT_EQ(pool.Command(record), std::to_string(next[writerIndex]++));
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

TEST(LogFollower, ATornLastLineWaitsForItsEnd) {
    TempFolder folder;
    const std::string path = folder.file("log.jsonl");
    Append(path, "one\ntw");
    Reader reader(path);
    ASSERT_TRUE(reader.WaitFor([&] { return reader.lines.size() == 1; }));
    // A further read must still hold back "tw", which has no line feed yet; the next append
    // completes it to "two".
    reader.ReadAll();
    EXPECT_EQ(reader.lines, std::vector<std::string>{"one"});
    Append(path, "o\nthree\n");
    ASSERT_TRUE(reader.WaitFor([&] { return reader.lines.size() == 3; }));
    EXPECT_EQ(reader.lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(LogFollower, AFileCutShortOrReplacedIsReadAgainFromItsStart) {
    TempFolder folder;
    const std::string path = folder.file("log.jsonl");
    Append(path, "a\nb\nc\n");
    Reader reader(path);
    ASSERT_TRUE(reader.WaitFor([&] { return reader.lines.size() == 3; }));

    // Both changes happen before the next read: six bytes were read and the file now holds two,
    // which must count as a single restart.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    Append(path, "d\n");
    ASSERT_TRUE(reader.WaitFor([&] { return reader.lines.size() == 4; }));
    EXPECT_EQ(reader.lines.back(), "d");
    EXPECT_EQ(reader.restarts, 1);

    // A rotation: the old file goes away under another name, a new one takes the name.
    const std::string fresh = folder.file("fresh.jsonl");
    // The new file is filled before it takes the name, so the path never leads to an empty one.
    Append(fresh, "e\nf\n");
    std::filesystem::rename(path, folder.file("log.jsonl.1"));
    std::filesystem::rename(fresh, path);
    ASSERT_TRUE(reader.WaitFor([&] { return reader.lines.size() == 6; }));
    EXPECT_EQ(reader.lines[4], "e");
    EXPECT_EQ(reader.lines[5], "f");
    EXPECT_EQ(reader.restarts, 2);
}

TEST(LogFollower, AFileThatCannotBeReadIsRefusedWithTheReason) {
    TempFolder folder;
    LogFollower follower;
    std::string error;
    EXPECT_FALSE(follower.Open(folder.file("missing.jsonl"), error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // On Linux a folder can be opened read-only and fails only when read, yet Open itself must
    // refuse it.
    EXPECT_FALSE(follower.Open(folder.str(), error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
}

} // namespace
