#pragma once

#include "search/prime_list_file.h"

#include <optional>
#include <string>

namespace talvenor {

// SIGTERM (a logout, a shutdown, kill), SIGHUP (the terminal closed) and SIGINT (Ctrl+C) would
// kill the process, and with it the figures of a long run. Bends their default action: the
// first one ends the registered run (run_ending.h) on the window's thread where it next handles
// events, so after the pass in hand: the block is written without the box (no display may be
// left), one line names the signal, and the process ends as the signal would have ended it.
// With no block pending it just ends so. A second signal ends it at once; one that was ignored
// when the program started stays ignored.

// Called before the application object is made: from here on the signals are caught.
void catchEndSignals();

// Called on the window's thread once the application object exists: a signal caught before or
// after is handled there, for as long as the application object lives.
void handleEndSignals();

// "SIGTERM asked the program to end; the search ended and its summary block was written to
// Prime.txt", with how the block went.
std::string endedBySignal(int signal, const WriteResult& block);

} // namespace talvenor
