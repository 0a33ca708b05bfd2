#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

struct WriteResult;

// What Qt says when the display goes, and what the program says of it: plain functions on
// plain text, for the watch (display_watch.h) and its tests.

// The line for a display that cannot be opened, from the platform asked for (Qt's -platform
// option) and the environment (null for a variable that is not set), e.g. "cannot open the
// display: the X11 display ':1' (DISPLAY) cannot be reached".
std::string displayNotOpened(std::string_view platformOption, const char* qpaPlatform,
                             const char* display, const char* waylandDisplay);

// The line for a search ended by the loss of its display, with how its block went; why says
// what ended it ("the connection to the display was lost"); no block when none was held.
std::string searchEndedWithoutWindow(std::string_view why, const std::optional<WriteResult>& block);

// Whether one of Qt's messages says the display connection broke.
bool saysDisplayLost(std::string_view message);

// Whether the messages of this logging category are needed whatever the user's rules.
bool carriesDisplayLoss(std::string_view category);

} // namespace talvenor
