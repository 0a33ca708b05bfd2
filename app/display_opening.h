#pragma once

#include <string_view>

namespace talvenor {

// While the display is being opened, Qt ends a process that cannot open one with a fatal error
// (an abort, and its own lines), and Qt 6.4 goes on from a Wayland display that hung up while
// it was being opened, to crash in the first window it shows (wayland_probe.h). Bends both:
// either is a display that cannot be opened, said in one line that names it; the process ends
// there with status 1, and what Qt and the libraries under it had printed is dropped
// (held_output.h).
//
// Called before the application object is made, with Qt's -platform option as given.
void watchDisplayOpening(std::string_view platformOption);

// The application object has opened the display: unless it hung up, what was held is printed,
// as it came.
void displayOpened();

} // namespace talvenor
