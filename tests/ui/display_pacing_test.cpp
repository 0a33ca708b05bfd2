#include "display_pacing.h"

#include <gtest/gtest.h>

namespace talvenor {
namespace {

using namespace std::chrono_literals;
using Clock = DisplayPacing::Clock;

// What went out, beat by beat, while passes run on a clock the test sets.
struct PacedRun {
    DisplayPacing pacing;
    Clock::time_point now{}; // the set clock
    int beats = 0;           // beats that began
    int paints = 0, captions = 0, polls = 0;
    int paintsThisBeat = 0, maxPaintsInABeat = 0;
    std::array<int, DisplayPacing::counters> announcements{};
    std::array<Clock::time_point, DisplayPacing::counters> lastAnnounced{};
    Clock::duration shortestGap = Clock::duration::max(); // between one counter's announcements

    void paint() {
        ++paints;
        maxPaintsInABeat = std::max(maxPaintsInABeat, ++paintsThisBeat);
    }

    void take(const DisplayPacing::Beat& f) {
        captions += f.caption;
        polls += f.poll;
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            if (f.announce[i]) {
                if (announcements[i] > 0) {
                    shortestGap = std::min(shortestGap, now - lastAnnounced[i]);
                }
                ++announcements[i];
                lastAnnounced[i] = now;
            }
        }
        if (f.paint && !pacing.holdPaint()) { // the repaint asked for again goes through
            paint();
        }
    }

    // One pass of the search: both counters and the caption change, each asks for a repaint,
    // then the pump.
    void pass(Clock::duration length) {
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            pacing.counterChanged(i);
            if (!pacing.holdPaint()) {
                paint();
            }
        }
        pacing.captionChanged();
        now += length;
        const DisplayPacing::Beat f = pacing.tick(now);
        if (f.poll) {
            ++beats;
            paintsThisBeat = 0;
        }
        take(f);
    }
};

TEST(DisplayPacing, OnePaintCaptionAndPollABeatAndAnnouncementsTwiceASecond) {
    const struct {
        double rate;
        Clock::duration pass;
        Clock::duration run;
    } cases[] = {
        {60, 3us, 2s},       // short passes, as at the start
        {60, 400us, 3s},     // longer ones, as near the top
        {144, 20us, 1500ms}, // a fast display
        {0, 50us, 1s},       // a screen that tells no rate: the slowest pace allowed
        {60, 40ms, 2s},      // a pass longer than a beat: one beat each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, passes of " << c.pass.count() << " ns");
        PacedRun r;
        r.pacing.start(c.rate, r.now);
        const Clock::time_point end = r.now + c.run;
        while (r.now < end) {
            r.pass(c.pass);
        }
        const double seconds = std::chrono::duration<double>(c.run).count();
        const double rate = std::clamp(c.rate, 30.0, 240.0);
        const double expectedBeats =
            std::min(seconds * rate, seconds / std::chrono::duration<double>(c.pass).count());
        EXPECT_NEAR(r.beats, expectedBeats, expectedBeats * 0.05 + 2);
        EXPECT_LE(r.maxPaintsInABeat, 1);
        EXPECT_LE(r.paints, r.beats + 1);
        EXPECT_EQ(r.captions, r.beats);
        EXPECT_EQ(r.polls, r.beats);
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            EXPECT_LE(r.announcements[i], seconds / 0.5 + 1);
            EXPECT_GE(r.announcements[i], 2);
        }
        EXPECT_GE(r.shortestGap, DisplayPacing::announceInterval);

        // The end: what is held goes out once, and nothing is held after.
        const int announcedBefore = r.announcements[0];
        r.pacing.counterChanged(0);
        r.pacing.captionChanged();
        const DisplayPacing::Beat last = r.pacing.stop();
        EXPECT_TRUE(last.caption);
        EXPECT_TRUE(last.announce[0]);
        r.take(last);
        EXPECT_EQ(r.announcements[0], announcedBefore + 1);
        EXPECT_FALSE(r.pacing.running());
        EXPECT_FALSE(r.pacing.holdPaint());
        EXPECT_FALSE(r.pacing.holdPaint());
        r.now += 1s;
        const DisplayPacing::Beat after = r.pacing.tick(r.now);
        EXPECT_FALSE(after.poll || after.caption || after.paint || after.announce[0]);
    }
}

// A repaint asked for late in a beat is not lost: it is what the next beat paints.
TEST(DisplayPacing, AHeldPaintIsPaintedByTheNextBeat) {
    DisplayPacing pacing;
    Clock::time_point now{};
    pacing.start(50, now);
    EXPECT_FALSE(pacing.tick(now).paint);
    EXPECT_FALSE(pacing.holdPaint()) << "the first repaint of a beat goes through";
    EXPECT_TRUE(pacing.holdPaint());
    EXPECT_TRUE(pacing.holdPaint());
    EXPECT_FALSE(pacing.tick(now + 19ms).paint) << "not before the beat";
    const DisplayPacing::Beat next = pacing.tick(now + 20ms);
    EXPECT_TRUE(next.paint);
    EXPECT_FALSE(pacing.holdPaint());
    EXPECT_FALSE(pacing.tick(now + 40ms).paint) << "nothing held, nothing painted";
    EXPECT_FALSE(pacing.holdPaint());
    EXPECT_TRUE(pacing.holdPaint());
    EXPECT_TRUE(pacing.stop().paint) << "the end paints what was held";
}

// A counter that changes only now and then is told at once, not half a second late.
TEST(DisplayPacing, AnnouncesARareChangeAtTheNextBeat) {
    DisplayPacing pacing;
    Clock::time_point now{};
    pacing.start(60, now);
    pacing.counterChanged(1);
    const DisplayPacing::Beat first = pacing.tick(now);
    EXPECT_TRUE(first.announce[1]);
    EXPECT_FALSE(first.announce[0]);
    pacing.counterChanged(1);
    EXPECT_FALSE(pacing.tick(now + 100ms).announce[1]);
    EXPECT_FALSE(pacing.tick(now + 480ms).announce[1]);
    EXPECT_TRUE(pacing.tick(now + 500ms).announce[1]);
    EXPECT_FALSE(pacing.tick(now + 3s).announce[1]) << "told once";
    pacing.counterChanged(1);
    EXPECT_TRUE(pacing.tick(now + 3s + 20ms).announce[1]);
}

TEST(DisplayPacing, NothingIsHeldWithoutASearch) {
    DisplayPacing pacing;
    EXPECT_FALSE(pacing.running());
    EXPECT_FALSE(pacing.holdPaint());
    EXPECT_FALSE(pacing.holdPaint());
    pacing.captionChanged();
    const DisplayPacing::Beat f = pacing.tick(Clock::now());
    EXPECT_FALSE(f.caption || f.poll || f.paint);
}

} // namespace
} // namespace talvenor
