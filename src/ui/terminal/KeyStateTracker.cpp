#include "ui/terminal/KeyStateTracker.h"

#include "ui/framework/KeyRepeat.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

KeyStateTracker& KeyStateTracker::Instance() {
    static KeyStateTracker* tracker = new KeyStateTracker;
    return *tracker;
}

KeyStateTracker::KeyStateTracker() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        setParent(app); // gone with the application, not with the process' static objects
        app->installEventFilter(this);
    }
}

void KeyStateTracker::NoteKey(const QKeyEvent* event) {
    const int type = event->type();
    // The platform may build every key event in the same place, so the address alone does not
    // tell a new event from one travelling up: a key pressed while another is held (Shift, then
    // Esc) has the same address and type as the last one noted, but not the same key.
    const NotedKey noted{event, type, event->key(), event->modifiers().toInt(),
                         event->isAutoRepeat()};
    if (noted == lastNoted_) {
        return;
    }
    lastNoted_ = noted;
    // A release is noted for the repeat rule before any window judges the press after it.
    const bool repeat = IsKeyRepeat(event);
    if (event->key() == Qt::Key_Escape) {
        if (type == QEvent::KeyPress) {
            // A new press may abort again; a repeat of the one held may not.
            escapeTaken_ = escapeTaken_ && (escapeDown_ || event->isAutoRepeat());
            escapeDown_ = true;
        } else if (type == QEvent::KeyRelease && !event->isAutoRepeat()) {
            escapeDown_ = false;
            escapeTaken_ = false;
        }
    } else if (event->key() == Qt::Key_Insert && type == QEvent::KeyPress && !repeat) {
        insertToggled_ = !insertToggled_;
        emit InsertToggleChanged(insertToggled_);
    }
}

bool KeyStateTracker::TakeEscapePress() {
    if (!escapeDown_ || escapeTaken_) {
        return false;
    }
    escapeTaken_ = true;
    return true;
}

void KeyStateTracker::Reset() {
    escapeDown_ = false;
    escapeTaken_ = false;
    const bool wasToggled = insertToggled_;
    insertToggled_ = false;
    lastNoted_ = NotedKey{};
    if (wasToggled) {
        emit InsertToggleChanged(false);
    }
}

void KeyStateTracker::InstallFirst() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
        app->installEventFilter(this); // the filter installed last is asked first
    }
}

bool KeyStateTracker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        NoteKey(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::ApplicationDeactivate:
        // The release of a key held while another program takes the keyboard never reaches us.
        escapeDown_ = false;
        escapeTaken_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
