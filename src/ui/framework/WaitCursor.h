// The wait cursor over the whole application for the span of a long operation.
#pragma once

// Shows the wait cursor; every BeginWaitCursor is matched by one EndWaitCursor.
void BeginWaitCursor();
// Shows the wait cursor again after something (a message) replaced it, inside a span.
void RestoreWaitCursor();
// Ends the innermost span.
void EndWaitCursor();
// True while a span is open.
bool WaitCursorShown();

// A span as a scope: begins on construction, ends on destruction.
class WaitCursorSpan {
public:
    WaitCursorSpan() { BeginWaitCursor(); }
    ~WaitCursorSpan() { EndWaitCursor(); }
    WaitCursorSpan(const WaitCursorSpan&) = delete;
    WaitCursorSpan& operator=(const WaitCursorSpan&) = delete;
    void Restore() { RestoreWaitCursor(); }
};

// Takes the wait cursor away while a modal window waits for the user, and puts it back after,
// so a message asked inside a wait span shows the normal cursor.
class WaitCursorPause {
public:
    WaitCursorPause();
    ~WaitCursorPause();
    WaitCursorPause(const WaitCursorPause&) = delete;
    WaitCursorPause& operator=(const WaitCursorPause&) = delete;

private:
    int paused_ = 0;
};
