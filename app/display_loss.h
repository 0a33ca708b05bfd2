#pragma once

namespace talvenor {

// Qt's platform plugins end the process themselves when the display server goes away: the X11
// one says so and calls exit(1), the Wayland one says so and calls _exit(1), which runs nothing
// of ours. Bends Qt's ending of the process: when they say so, the registered run
// (run_ending.h) gets its block first, without the summary box, which cannot be shown; one line
// says why, and the process ends here with status 1. Likewise before a fatal error of Qt's ends
// the process, and, as a backstop, at exit.
//
// The run is the window's thread's alone: another of Qt's threads that meets the broken
// connection first hands the ending to the window's thread and waits for it, as Qt ends the
// process as soon as that thread goes on.
//
// Called on the window's thread once the application object has opened the display
// (display_opening.h), before the run begins; this handler then sees Qt's messages first.
void endRunOnDisplayLoss();

} // namespace talvenor
