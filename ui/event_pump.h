#pragma once

#include <chrono>

namespace talvenor {

// While the search runs, the event pump finds what is queued (posted events, the window
// system's queued events, due timers) on every pass without a system call; the file
// descriptors of the main loop are polled once per interval. Where Qt's main loop is not
// glib's, or glib is not at hand, this does nothing.
void pollDescriptorsEvery(std::chrono::steady_clock::duration interval);

// Back to a poll on every pass, as outside the search.
void pollDescriptorsEveryPass();

} // namespace talvenor
