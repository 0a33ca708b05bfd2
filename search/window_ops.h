#pragma once

#include <cstdint>
#include <string_view>

namespace talvenor {

// Everything the search needs from its window. The Qt window and the test fake implement it.
class WindowOps {
public:
    WindowOps() = default;
    WindowOps(const WindowOps&) = delete;
    WindowOps& operator=(const WindowOps&) = delete;
    virtual ~WindowOps() = default;

    virtual void centreOnScreen() = 0;
    virtual void show() = 0;
    virtual void showMemoryStatus() = 0;
    virtual void clearStop() = 0;
    virtual bool stopRequested() const = 0;
    virtual void showTestedCount(std::int32_t count) = 0;
    virtual void showFoundCount(std::int32_t count) = 0;
    virtual void setCaption(std::string_view text) = 0;
    // Handles every pending event and returns without waiting for new ones.
    virtual void pumpEvents() = 0;

    // A modal box with an OK button only and no icon; returns once it is dismissed.
    virtual void showMessage(std::string_view title, std::string_view text) = 0;
    // The start-up error, shown modally before the program exits (and put on standard
    // error, where a user who started it from a terminal looks); the window goes with it.
    virtual void showError(std::string_view title, std::string_view text) = 0;
};

} // namespace talvenor
