#pragma once

#include <algorithm>
#include <array>
#include <chrono>

namespace talvenor {

// While searching, what leaves the process or only shows on screen goes out at the display's
// pace: one paint and one caption a beat, the counters' new text asked to be painted once a
// beat; and at a reader's: the counters' text for assistive technology at most once per
// announceInterval, the caption as the window's name at most once per nameInterval. The
// window says when a beat (one refresh of the display) may begin (tick) and acts on what the
// beat hands out. The clock is the caller's, so that a test can set it.
class DisplayPacing {
public:
    // CLOCK_MONOTONIC, the clock of the kernel's wait that ends at nextBeat(): it is read only
    // when the main loop iterates, so its 28 ns (against 6 ns for the coarse clock, whose 4 ms
    // steps are a whole beat at 240 Hz, and 11 ns for the TSC) are not paid on every pass.
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t counters = 2;
    // Orca draws its braille line again on each text event of the focused field, and both a
    // deletion and an insertion come with each new text: told twice a second, that took it
    // 7 to 11% of a core, once a second 3 to 4%.
    static constexpr Clock::duration announceInterval = std::chrono::seconds(1);
    // A screen reader speaks every new name of the active window, and a caption takes a voice
    // 3 to 6 seconds to say: told more often, one would cut off the next.
    static constexpr Clock::duration nameInterval = std::chrono::seconds(10);

    struct Beat {
        bool caption = false;                  // the held caption goes to the window system
        bool paint = false;                    // a held repaint is asked for again
        std::array<bool, counters> announce{}; // that counter's text is told
        bool announceName = false;             // the caption on screen is told as the name
        std::array<bool, counters> repaint{};  // that counter's new text is to be painted
    };

    // The search starts: beats follow the display's refresh rate (clamped to 30..240 Hz).
    void start(double refreshRate, Clock::time_point now);
    // The search ends: everything held, at once; after it nothing is held.
    Beat stop();
    bool running() const { return running_; }

    // A repaint was asked for: true when it is held for the next beat.
    bool holdPaint();
    void captionChanged() { captionHeld_ = nameUntold_ = running_; }
    // The focus moved: a screen reader is saying where, so the name waits a nameInterval.
    void focusMoved(Clock::time_point now) { nextName_ = std::max(nextName_, now + nameInterval); }
    // A counter's text event was held back.
    void counterChanged(std::size_t counter) { counterHeld_.at(counter) = true; }
    // A counter's text was set without a repaint asked for: one is, at the next beat.
    void counterSet(std::size_t counter) { repaintHeld_.at(counter) = running_; }

    // Whether a beat is due.
    bool beatDue(Clock::time_point now) const { return running_ && now >= nextBeat_; }
    // When the next beat is due; while running, the pump's wait ends then at the latest.
    Clock::time_point nextBeat() const { return nextBeat_; }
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
    std::array<bool, counters> repaintHeld_{};
    std::array<Clock::time_point, counters> nextAnnouncement_{};
    bool nameUntold_ = false;
    Clock::time_point nextName_{};
};

} // namespace talvenor
