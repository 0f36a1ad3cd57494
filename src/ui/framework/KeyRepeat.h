// Whether a key event belongs to a key held down and repeating. On X11 a held key repeats as a
// release and a press that carry the same event time. Qt marks the pair as auto-repeats only
// when the press has already arrived as it reads the release; now and then (most often at the
// first repeat) it has not, and the pair comes unmarked, as if the key had been let go and
// pressed again. A press with the event time of the release of the same key just before it is
// such a repeat.
#pragma once

class QKeyEvent;

// True for an auto-repeat, and for a press whose key and event time are those of the last
// release noted. Notes the key and the event time of every release it is given, so every filter
// that judges key events passes releases here as well (passing one twice does no harm).
bool IsKeyRepeat(const QKeyEvent* event);

// True for a press that Qt did not mark but IsKeyRepeat counts as a repeat: its release,
// delivered just before, was not a letting go either.
bool IsUnmarkedRepeatPress(const QKeyEvent* event);
