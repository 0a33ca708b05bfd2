#pragma once

#include <chrono>

namespace talvenor {

// While the search runs, the window's pump iterates the main loop only when a main loop
// blocked in its poll would have woken: a descriptor it watches had an event (GLib's own
// wake-up among them, which every posted event and every wake-up of Qt's dispatcher writes),
// its earliest timeout came, or the next beat did. The kernel makes that wait in the
// background, so a pass on which nothing came costs one load. Where Qt's main loop is not
// GLib's, GLib is not at hand, or the kernel gives no wait, every pass iterates.

// The search starts: from the next iteration on, passes without work are spared.
void watchMainLoop();
// Whether the watch is on: false where every pass iterates.
bool mainLoopWatched();
// Back to an iteration on every pass, as outside the search.
void stopWatchingMainLoop();

// Whether an iteration of the main loop may have something to do now: false only while the
// wait that the last iteration left has not ended.
bool mainLoopHasWork();

// After each iteration while watching: what the main loop would wait for now, and no longer
// than wakeWithin (the next beat), is left to the kernel to wait for.
void mainLoopIterated(std::chrono::nanoseconds wakeWithin);

} // namespace talvenor
