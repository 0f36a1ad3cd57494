/*
 * Reads command lines from a descriptor and writes output in full, both directly on the system
 * calls. LineReader collects chunks in pending_ and cuts lines from it, reading again only when no
 * complete line is left. An interrupted read returns to the caller, while an interrupted write is
 * simply repeated.
 */
#include "send/SendInput.h"

#include <cerrno>
#include <unistd.h>

namespace {
constexpr size_t kReadChunk = 4096;
}

LineReader::Result LineReader::Next(std::string& line) {
    for (;;) {
        const size_t lf = pending_.find('\n');
        if (skipping_) {
            // The rest of a line that was too long is dropped as it comes, never kept.
            if (lf != std::string::npos || ended_) {
                pending_.erase(0, lf != std::string::npos ? lf + 1 : pending_.size());
                skipping_ = false;
                continue;
            }
            pending_.clear();
        } else if ((lf == std::string::npos ? pending_.size() : lf) > kMaxInputLineBytes) {
            line.clear();
            skipping_ = true;
            return Result::TooLong;
        } else if (lf != std::string::npos || (ended_ && !pending_.empty())) {
            const size_t end = lf != std::string::npos ? lf : pending_.size();
            line.assign(pending_, 0, end);
            pending_.erase(0, lf != std::string::npos ? lf + 1 : end);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return Result::Line;
        }
        if (ended_) {
            return Result::End;
        }
        char buffer[kReadChunk];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0) {
            return errno == EINTR ? Result::Interrupted : Result::Failed;
        }
        if (n == 0) {
            // One more pass hands out a last line without a line feed; after that each call gives
            // End without reading.
            ended_ = true;
            continue;
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
