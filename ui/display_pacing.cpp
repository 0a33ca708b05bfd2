/*
 * Between start and stop, requests to paint, to show a caption or to announce are kept as flags,
 * so several within one beat merge into one. tick clears the flags whose time has come and returns
 * them as a Beat; the rest stay for a later one. stop returns all that is held, whatever the
 * deadlines, and resets the object.
 */
#include "ui/display_pacing.h"

#include <algorithm>
#include <utility>

namespace talvenor {

void DisplayPacing::start(double refreshRate, Clock::time_point now) {
    *this = DisplayPacing();
    running_ = true;
    // At 60 Hz a beat lasts about 16.7 ms; a reported rate of 0 becomes 30, not a division by
    // zero.
    beatInterval_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::clamp(refreshRate, 30.0, 240.0)));
    nextBeat_ = now;
    nextAnnouncement_.fill(now);
    nextName_ = now;
}

DisplayPacing::Beat DisplayPacing::stop() {
    Beat last;
    last.caption = captionHeld_;
    last.paint = paintHeld_;
    last.announce = counterHeld_;
    last.announceName = nameUntold_;
    last.repaint = repaintHeld_;
    *this = DisplayPacing();
    return last;
}

bool DisplayPacing::holdPaint() {
    if (!running_) {
        return false;
    }
    if (!paintAllowed_) {
        paintHeld_ = true;
        return true;
    }
    paintAllowed_ = false;
    return false;
}

DisplayPacing::Beat DisplayPacing::tick(Clock::time_point now) {
    Beat beat;
    if (!running_ || now < nextBeat_) {
        return beat;
    }
    // Counted from now, not from the deadline, so a late pass brings no burst of beats to catch
    // up.
    nextBeat_ = now + beatInterval_;
    beat.caption = std::exchange(captionHeld_, false);
    beat.paint = std::exchange(paintHeld_, false);
    paintAllowed_ = true;
    beat.repaint = std::exchange(repaintHeld_, {});
    for (std::size_t i = 0; i < counters; ++i) {
        if (counterHeld_[i] && now >= nextAnnouncement_[i]) {
            counterHeld_[i] = false;
            beat.announce[i] = true;
            nextAnnouncement_[i] = now + announceInterval;
        }
    }
    if (nameUntold_ && now >= nextName_) {
        nameUntold_ = false;
        beat.announceName = true;
        nextName_ = now + nameInterval;
    }
    return beat;
}

} // namespace talvenor
