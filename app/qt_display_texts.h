#pragma once

#include <string_view>

namespace talvenor {

// Qt's platform plugins give no signal when the display connection breaks: they print a
// warning and end the process. Bends the rule that Qt's messages are text for people: the
// program reads those warnings as the event. The texts are Qt's own (see the .cpp for the
// versions they were checked in); a test reads them out of the installed plugins, so a Qt that
// words them otherwise fails there rather than losing a run's block.

enum class LostDisplay { None, X11, Wayland };

// Which display one of Qt's messages says the connection to broke; None for any other message.
LostDisplay lostDisplayIn(std::string_view message);

inline bool saysDisplayLost(std::string_view message) {
    return lostDisplayIn(message) != LostDisplay::None;
}

// Whether the messages of this logging category may say so (see display_warnings.h).
bool carriesDisplayLoss(std::string_view category);

} // namespace talvenor
