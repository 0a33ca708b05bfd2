#pragma once

#include <string_view>

namespace talvenor {

// "talvenor: TEXT" and a line feed on standard error, at once and in one write, so that it
// is there even if the process ends right after it: for a user who started the program
// from a terminal, or reads the session's log.
void printStderrLine(std::string_view text);

} // namespace talvenor
