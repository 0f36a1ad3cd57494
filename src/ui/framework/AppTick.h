// The one 100 ms tick of the application. Every window's tick (CDialogBase::SetTickTimer) is
// served from it, so the program wakes ten times a second however many
// windows are open. Each tick serves the joined timers in the order they joined; a window whose
// tick handler is still running (a message box opened from it runs a nested event loop) is
// skipped until it returns, while the other windows keep their ticks, as with timers of their
// own. Used on the user-interface thread only.
#pragma once

class CDialogBase;
class QObject;

namespace AppTick {

constexpr int kIntervalMs = 100;

// Joins timer id of window to the tick (a second Join of the same timer keeps its place).
void Join(CDialogBase* window, int id);
// Takes timer id of window off the tick; Leave(window) takes all its timers off.
void Leave(const CDialogBase* window, int id);
void Leave(const CDialogBase* window);
bool Joined(const CDialogBase* window, int id);
// How many timers the tick serves now (0: the tick itself is stopped).
int JoinedCount();
// How many ticks have been served since the process began (a test waits for the next one).
long long ServedTicks();
// Whether object receives the tick's timer events (a command's wait holds them back like the
// timers of the windows).
bool IsTickObject(const QObject* object);

} // namespace AppTick
