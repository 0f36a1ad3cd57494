#include "ui/framework/KeyRepeat.h"

#include <QEvent>
#include <QKeyEvent>

namespace {

struct KeyRelease {
    int key = 0;
    quint64 time = 0;
};

// The last release seen of any key.
KeyRelease LastRelease;

bool PressAtLastRelease(const QKeyEvent* event) {
    // Events made by the program itself (and by tests) carry no time; only a time from the
    // window system ties a press to a release.
    return event->type() == QEvent::KeyPress && event->timestamp() != 0 &&
           event->key() == LastRelease.key && event->timestamp() == LastRelease.time;
}

} // namespace

bool IsKeyRepeat(const QKeyEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        LastRelease = {event->key(), event->timestamp()};
        return event->isAutoRepeat();
    }
    return event->isAutoRepeat() || PressAtLastRelease(event);
}

bool IsUnmarkedRepeatPress(const QKeyEvent* event) {
    return !event->isAutoRepeat() && PressAtLastRelease(event);
}
