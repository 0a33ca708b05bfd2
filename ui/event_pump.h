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

} // namespace talvenor
