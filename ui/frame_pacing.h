#pragma once

#include <array>
#include <chrono>

namespace talvenor {

// While searching, what leaves the process or only shows on screen goes out at the display's
// pace: one paint and one caption a frame, the counters' new text asked to be painted once a
// frame, one poll of the main loop's descriptors a frame, and the counters' text for assistive
// technology at most once per announceInterval. The
// window says when a frame may begin (tick) and acts on what the frame hands out. The clock
// is the caller's, so that a test can set it.
class FramePacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t counters = 2;
    static constexpr Clock::duration announceInterval = std::chrono::milliseconds(500);

    struct Frame {
        bool caption = false;                  // the held caption goes to the window system
        bool paint = false;                    // a held repaint is asked for again
        bool poll = false;                     // the main loop may poll its descriptors once
        std::array<bool, counters> announce{}; // that counter's text is told
        std::array<bool, counters> repaint{};  // that counter's new text is to be painted
    };

    // The search starts: frames follow the display's refresh rate (clamped to 30..240 Hz).
    void start(double refreshRate, Clock::time_point now);
    // The search ends: everything held, at once; after it nothing is held.
    Frame stop();
    bool running() const { return running_; }

    // A repaint was asked for: true when it is held for the next frame.
    bool holdPaint();
    void captionChanged() { captionHeld_ = running_; }
    // A counter's text event was held back.
    void counterChanged(std::size_t counter) { counterHeld_.at(counter) = true; }
    // A counter's text was set without a repaint asked for: one is, at the next frame.
    void counterSet(std::size_t counter) { repaintHeld_.at(counter) = running_; }

    // Whether a frame is due: cheap enough for every pass.
    bool frameDue(Clock::time_point now) const { return running_ && now >= nextFrame_; }
    // From each pass's pump: what goes out now, if a frame is due.
    Frame tick(Clock::time_point now);

private:
    bool running_ = false;
    Clock::duration frameInterval_{};
    Clock::time_point nextFrame_{};
    bool paintHeld_ = false;   // a repaint was asked for and waits for the next frame
    bool paintAllowed_ = true; // one repaint may go through in this frame
    bool captionHeld_ = false;
    std::array<bool, counters> counterHeld_{};
    std::array<bool, counters> repaintHeld_{};
    std::array<Clock::time_point, counters> nextAnnouncement_{};
};

} // namespace talvenor
