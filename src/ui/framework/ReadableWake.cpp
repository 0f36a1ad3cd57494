/*
 * Wakes the tick when a watched descriptor becomes readable. Watch puts a notifier on its own
 * duplicate of each descriptor; one that wakes the tick turns itself off, and the next Watch with
 * the same list and generation turns it on again.
 */
#include "ui/framework/ReadableWake.h"

#include "ui/framework/AppTick.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

ReadableWake::~ReadableWake() {
    Clear();
}

void ReadableWake::Clear() {
    for (Source& source : sources_) {
        // The notifier goes first, so it never watches a descriptor number that is closed or
        // reused.
        source.notifier.reset();
        ::close(source.fd);
    }
    sources_.clear();
    fds_.clear();
}

void ReadableWake::Watch(const std::vector<int>& fds, int generation) {
    // A failed duplicate leaves sources_ shorter than fds, say 1 against 2, so the next call
    // rebuilds everything and tries again.
    if (fds == fds_ && generation == generation_ && sources_.size() == fds.size()) {
        for (Source& source : sources_) {
            if (!source.notifier->isEnabled()) {
                source.notifier->setEnabled(true);
            }
        }
        return;
    }
    Clear();
    fds_ = fds;
    generation_ = generation;
    for (const int fd : fds) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            // Without a copy the source cannot be watched: let the tick look on its next round.
            AppTick::Wake();
            continue;
        }
        auto notifier = std::make_unique<QSocketNotifier>(copy, QSocketNotifier::Read);
        QSocketNotifier* raw = notifier.get();
        connect(raw, &QSocketNotifier::activated, this, [this, raw] {
            if (take_ && !take_()) {
                return; // read, and nothing in it for the tick
            }
            // Unread data would fire the notifier over and over, so it stays off until Watch
            // rearms it.
            raw->setEnabled(false);
            AppTick::Wake();
        });
        sources_.push_back({copy, std::move(notifier)});
    }
}

int ReadableWake::Watching() const {
    int count = 0;
    for (const Source& source : sources_) {
        count += source.notifier->isEnabled() ? 1 : 0;
    }
    return count;
}

bool ReadableWake::Woken() const {
    return Watching() < static_cast<int>(sources_.size());
}
