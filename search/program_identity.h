#pragma once

#include "talvenor_config.h"

#include <string_view>

namespace talvenor {

// What the program is called and says of itself, from the project's build settings.
inline constexpr std::string_view programName = TALVENOR_NAME; // the command
inline constexpr std::string_view programTitle = TALVENOR_TITLE;
inline constexpr std::string_view programVersion = TALVENOR_VERSION;
// In the window's copyright label and in the block that closes Prime.txt.
inline constexpr std::string_view copyrightNotice = TALVENOR_COPYRIGHT;
inline constexpr std::string_view webAddress = TALVENOR_SITE;
// The menu entry's name without ".desktop": the Wayland app id and the icon's name.
inline constexpr std::string_view desktopId = TALVENOR_APP_ID;

} // namespace talvenor
