#pragma once

#include <string>
#include <string_view>

namespace talvenor {

// Qt's platform plugins end the process themselves when the display server goes away: the X11
// one says so and calls exit(1), the Wayland one says so and calls _exit(1), which runs nothing
// of ours. So the run under way gets its block when they say so (or, as a backstop, at exit,
// and before a fatal error of Qt's ends the process); the summary box cannot be shown, so it is
// skipped. What they say reaches us whatever the user's logging rules, and is printed only
// where those rules allow.
//
// Called before the application object is made, with Qt's -platform option as given: until
// displayOpened(), a fatal error of Qt's is a display that cannot be opened, and ends the
// process with one line naming it and status 1, instead of an abort.
void watchDisplay(std::string_view platformOption);
void displayOpened();

// The line for a display that cannot be opened, from the platform asked for and the
// environment (null for a variable that is not set).
std::string displayNotOpened(std::string_view platformOption, const char* qpaPlatform,
                             const char* display, const char* waylandDisplay);

// Whether one of Qt's messages says the display connection broke.
bool saysDisplayLost(std::string_view message);

// Whether the messages of this logging category are needed whatever the user's rules.
bool carriesDisplayLoss(std::string_view category);

} // namespace talvenor
