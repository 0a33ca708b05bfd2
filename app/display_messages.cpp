/*
 * Builds the one-line texts for a display that cannot be opened and for a search that ended
 * without its window. The environment comes in as arguments and the text goes back without a
 * newline, so each result depends only on what is passed in.
 */
#include "app/display_messages.h"

#include "search/prime_list_file.h"
#include "search/search_run.h"

namespace talvenor {

namespace {

// A variable set to nothing counts as not set.
bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

// "the X11 display ':1' (DISPLAY) cannot be reached", for one platform name of Qt's.
std::string whatFailed(std::string_view platform, const char* display, const char* waylandDisplay) {
    // Cuts off the plugin's parameters: "xcb:a=b" gives "xcb". Without a colon, find returns npos
    // and the whole name stays.
    const std::string_view name = platform.substr(0, platform.find(':'));
    if (name == "xcb") {
        return isSet(display)
                   ? "the X11 display '" + std::string(display) + "' (DISPLAY) cannot be reached"
                   : "DISPLAY is not set";
    }
    // The prefix also takes in variants such as "wayland-egl".
    if (name == "wayland" || name.starts_with("wayland-")) {
        return isSet(waylandDisplay) ? "the Wayland display '" + std::string(waylandDisplay) +
                                           "' (WAYLAND_DISPLAY) cannot be reached"
                                     : "WAYLAND_DISPLAY is not set";
    }
    return "the Qt platform '" + std::string(name) + "' cannot be started";
}

} // namespace

std::string displayNotOpened(std::string_view platformOption, const char* qpaPlatform,
                             const char* display, const char* waylandDisplay) {
    // The option wins over QT_QPA_PLATFORM, which is looked at only when the option is empty.
    std::string_view platforms = platformOption;
    if (platforms.empty() && qpaPlatform != nullptr) {
        platforms = qpaPlatform;
    }
    std::string line = "cannot open the display: ";
    if (platforms.empty()) {
        // Qt's own choice: X11, or Wayland in a Wayland session.
        if (!isSet(display) && !isSet(waylandDisplay)) {
            return line + "neither DISPLAY nor WAYLAND_DISPLAY is set";
        }
        if (!isSet(waylandDisplay)) {
            return line + whatFailed("xcb", display, waylandDisplay);
        }
        if (!isSet(display)) {
            return line + whatFailed("wayland", display, waylandDisplay);
        }
        return line + whatFailed("xcb", display, waylandDisplay) + ", and " +
               whatFailed("wayland", display, waylandDisplay);
    }
    // Qt tries a list "a;b" in turn.
    std::string_view rest = platforms;
    bool first = true;
    // For "wayland;xcb", end is 7, so "wayland" is described and rest becomes "xcb"; there end is
    // npos, the whole rest is taken and the loop stops. A trailing ';' adds no entry.
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        if (!first) {
            line += ", and ";
        }
        line += whatFailed(rest.substr(0, end), display, waylandDisplay);
        first = false;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return line;
}

std::string searchEndedWithoutWindow(std::string_view why,
                                     const std::optional<WriteResult>& block) {
    std::string line(why);
    // No block means that no run was pending, so the reason stands alone.
    if (!block) {
        return line;
    }
    if (block->ok()) {
        return line + "; the search ended and its summary block was written to " + primeFileName;
    }
    return line + "; the search ended, and " + blockNotWritten(*block);
}

} // namespace talvenor
