/*
 * Thins out a stream of requests to the display's rate: they set flags, and tick turns the flags
 * into a Frame once one is due. Between two frames holdPaint lets one repaint through and
 * remembers that more were asked for.
 */
#include "frame_pacing.h"

#include <algorithm>
#include <utility>

namespace talvenor {

void FramePacing::start(double refreshRate, Clock::time_point now) {
    *this = FramePacing();
    running_ = true;
    frameInterval_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::clamp(refreshRate, 30.0, 240.0)));
    // Due at once, so the first tick from here on already gives a frame.
    nextFrame_ = now;
    nextAnnouncement_.fill(now);
    nextName_ = now;
}

FramePacing::Frame FramePacing::stop() {
    Frame last;
    last.caption = captionHeld_;
    last.paint = paintHeld_;
    last.poll = running_;
    last.announce = counterHeld_;
    last.announceName = nameUntold_;
    *this = FramePacing();
    return last;
}

bool FramePacing::holdPaint() {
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

FramePacing::Frame FramePacing::tick(Clock::time_point now) {
    Frame frame;
    if (!running_ || now < nextFrame_) {
        return frame;
    }
    nextFrame_ = now + frameInterval_;
    frame.caption = std::exchange(captionHeld_, false);
    frame.paint = std::exchange(paintHeld_, false);
    // Restored with each frame, so that the held repaint, when asked for again, passes holdPaint
    // instead of being held once more.
    paintAllowed_ = true;
    frame.poll = true;
    for (std::size_t i = 0; i < counters; ++i) {
        // With an interval of 500 ms, a counter told at 0 ms and held again at 100 ms waits for
        // the first frame from 500 ms on.
        if (counterHeld_[i] && now >= nextAnnouncement_[i]) {
            counterHeld_[i] = false;
            frame.announce[i] = true;
            nextAnnouncement_[i] = now + announceInterval;
        }
    }
    if (nameUntold_ && now >= nextName_) {
        nameUntold_ = false;
        frame.announceName = true;
        nextName_ = now + nameInterval;
    }
    return frame;
}

} // namespace talvenor
