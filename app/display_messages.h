#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

struct WriteResult;

// What the program says when its display cannot be opened or goes away: plain functions on
// plain text, for display_opening.h, display_loss.h and their tests.

// The line for a display that cannot be opened, from the platform asked for (Qt's -platform
// option) and the environment (null for a variable that is not set), e.g. "cannot open the
// display: the X11 display ':1' (DISPLAY) cannot be reached".
std::string displayNotOpened(std::string_view platformOption, const char* qpaPlatform,
                             const char* display, const char* waylandDisplay);

// The line for a search ended by the loss of its display, with how its block went; why says
// what ended it ("the connection to the display was lost"); no block when none was pending.
std::string searchEndedWithoutWindow(std::string_view why, const std::optional<WriteResult>& block);

} // namespace talvenor
