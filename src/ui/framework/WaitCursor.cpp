/*
 * Counts in waitDepth the wait cursors pushed on Qt's override cursor stack, so that ending or
 * pausing a span pops only as many as were pushed.
 */
#include "ui/framework/WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace {
// Override cursors pushed by the spans now open.
int waitDepth = 0;
} // namespace

void BeginWaitCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++waitDepth;
}

void RestoreWaitCursor() {
    if (waitDepth == 0) {
        return;
    }
    const QCursor* shown = QApplication::overrideCursor();
    if (shown == nullptr) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        ++waitDepth;
    } else if (shown->shape() != Qt::WaitCursor) {
        // Changes the top entry in place: a push here would need a pop of its own.
        QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

void EndWaitCursor() {
    if (waitDepth == 0) {
        return;
    }
    --waitDepth;
    QApplication::restoreOverrideCursor();
}

bool WaitCursorShown() {
    return waitDepth > 0;
}

WaitCursorPause::WaitCursorPause() : paused_(waitDepth) {
    for (int i = 0; i < paused_; ++i) {
        QApplication::restoreOverrideCursor();
    }
    // With the count at zero, RestoreWaitCursor and EndWaitCursor do nothing during the pause.
    waitDepth = 0;
}

WaitCursorPause::~WaitCursorPause() {
    for (int i = 0; i < paused_; ++i) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    // Added, not assigned, so that a span begun during the pause and still open stays counted.
    waitDepth += paused_;
}
