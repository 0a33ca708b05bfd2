#pragma once

namespace talvenor {

// While the search runs, the event pump finds what is queued (posted events, the window
// system's queued events, due timers) on every pass without a system call; the file
// descriptors of the main loop are polled only when the window lets one poll through, once
// a beat. Where Qt's main loop is not glib's, or glib is not at hand, this does nothing.
void pollDescriptorsAtBeats();

// Lets the next poll through: called once a beat.
void allowOnePoll();

// Back to a poll on every pass, as outside the search.
void pollDescriptorsEveryPass();

// Whether an iteration of the main loop has anything to do now: while the search runs, false
// only when no source has work (no posted event, no queued event of the window system, no due
// timer) and no poll is let through. Costs the sources' own readiness checks, not a whole
// iteration. Where Qt's main loop is not glib's, always true.
bool mainLoopHasWork();

} // namespace talvenor
