#pragma once

#include <string>

namespace talvenor {

// Qt 6.4's Wayland plugin goes on from a display that accepts the connection and hangs up at
// once: its event thread says so and ends the process, while the window's thread, given a
// placeholder screen, crashes in the first window it shows, on the compositor it never got
// (SIGSEGV in libwayland, from QWidget::show). Later Qt (6.8, 6.11) fails to start there as
// for a display that cannot be reached. Bends the rule that only Qt talks to the display: where
// Qt has the fault and the application object has just opened a Wayland display, the program
// asks that display for one round trip on a connection of its own.
//
// True when it hung up instead: a display that cannot be opened (display_opening.h).
bool waylandDisplayHungUp();

// The round trip alone, to the socket at that path: true when the other end hangs up instead
// of answering; false when it answers, cannot be reached, or says nothing for 10 s.
bool hangsUpOnSync(const std::string& socketPath);

} // namespace talvenor
