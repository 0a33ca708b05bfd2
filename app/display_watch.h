#pragma once

#include <string_view>

namespace talvenor {

// Qt's platform plugins end the process themselves when the display server goes away: the X11
// one says so and calls exit(1), the Wayland one says so and calls _exit(1), which runs nothing
// of ours. So the run under way gets its block when they say so (or, as a backstop, at exit,
// and before a fatal error of Qt's ends the process); the summary box cannot be shown, so it is
// skipped. What they say reaches us whatever the user's logging rules, and is printed only
// where those rules allow.
//
// Called before the application object is made, with Qt's -platform option as given. Until
// displayOpened(), what Qt and the libraries under it print is held back, and a fatal error of
// Qt's is a display that cannot be opened: it ends the process with status 1 and one line
// naming the display, instead of an abort and Qt's own lines.
void watchDisplay(std::string_view platformOption);

// The display is open: what was held back is printed, as it came.
void displayOpened();

} // namespace talvenor
