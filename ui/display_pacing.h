#pragma once

#include <array>
#include <chrono>

namespace talvenor {

// While searching, what leaves the process or only shows on screen goes out at the display's
// pace: one paint and one caption a beat, one poll of the main loop's descriptors a beat,
// and the counters' text for assistive technology at most once per announceInterval. The
// window says when a beat (one refresh of the display) may begin (tick) and acts on what the
// beat hands out. The clock is the caller's, so that a test can set it.
class DisplayPacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t counters = 2;
    static constexpr Clock::duration announceInterval = std::chrono::milliseconds(500);

    struct Beat {
        bool caption = false;                  // the held caption goes to the window system
        bool paint = false;                    // a held repaint is asked for again
        bool poll = false;                     // the main loop may poll its descriptors once
        std::array<bool, counters> announce{}; // that counter's text is told
    };

    // The search starts: beats follow the display's refresh rate (clamped to 30..240 Hz).
    void start(double refreshRate, Clock::time_point now);
    // The search ends: everything held, at once; after it nothing is held.
    Beat stop();
    bool running() const { return running_; }

    // A repaint was asked for: true when it is held for the next beat.
    bool holdPaint();
    void captionChanged() { captionHeld_ = running_; }
    // A counter's text event was held back.
    void counterChanged(std::size_t counter) { counterHeld_.at(counter) = true; }

    // From each pass's pump: what goes out now, if a beat is due.
    Beat tick(Clock::time_point now);

private:
    bool running_ = false;
    Clock::duration beatInterval_{};
    Clock::time_point nextBeat_{};
    bool paintHeld_ = false;   // a repaint was asked for and waits for the next beat
    bool paintAllowed_ = true; // one repaint may go through in this beat
    bool captionHeld_ = false;
    std::array<bool, counters> counterHeld_{};
    std::array<Clock::time_point, counters> nextAnnouncement_{};
};

} // namespace talvenor
