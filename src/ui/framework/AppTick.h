// The one 100 ms tick of the application. Every window's tick (CDialogBase::SetTickTimer) is
// served from it. Each tick serves the joined timers in the order they joined; a window whose
// tick handler is still running (a message box opened from it runs a nested event loop) is
// skipped until it returns, while the other windows keep their ticks, as with timers of their
// own.
//
// The tick runs only while something is due. After each tick it asks every window how many
// ticks remain until it has work (CDialogBase::TicksUntilDue): a raised request, a step that is
// counting, a port event not yet looked at. When none has, the tick stops and the thread sleeps;
// when the nearest work lies some ticks ahead, the ticks between are left out. A tick that came
// for the work of some windows serves those; a window without work on it has its tick left out
// as well. A window is told how many of its ticks were left out before it is served again
// (CDialogBase::TicksSkipped). A woken tick serves every window. The tick wakes again, on the same
// 100 ms phase, for input (keys, mouse, window activation and geometry), for Wake (a raised flag, a
// readable event descriptor, any layer through the notice hook), and whenever the event loop finds
// a window that says it has work (checked each time the loop is about to sleep and each time it
// wakes). Used on the user-interface thread only, except Wake.
#pragma once

#include <climits>

class CDialogBase;
class QObject;

namespace AppTick {

constexpr int kIntervalMs = 100;
// What TicksUntilDue returns for a timer with nothing to do until something wakes the tick.
constexpr int kNotDue = INT_MAX;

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

// Serves a tick at the next 100 ms boundary, whether or not a window has work due then. Safe to
// call from any thread (from another one it is handed to the user-interface thread).
void Wake();
// Looks again whether a window has work due and plans the tick for it (what the event loop does
// by itself before it sleeps).
void Recheck();
// True while no tick is planned: the user-interface thread sleeps until something wakes it.
bool Asleep();

// For the span of the scope, timer id of window is served by the ticks of a nested loop that its
// own tick handler runs (a notice that must not stop the window's tick).
class ServedMeanwhile {
public:
    ServedMeanwhile(const CDialogBase* window, int id);
    ~ServedMeanwhile();
    ServedMeanwhile(const ServedMeanwhile&) = delete;
    ServedMeanwhile& operator=(const ServedMeanwhile&) = delete;

private:
    const CDialogBase* window_;
    int id_;
    bool wasBusy_;
};

} // namespace AppTick
