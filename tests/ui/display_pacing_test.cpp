#include "ui/display_pacing.h"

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
    int paints = 0, captions = 0;
    int paintsThisBeat = 0, maxPaintsInABeat = 0;
    std::array<int, DisplayPacing::counters> announcements{};
    std::array<int, DisplayPacing::counters> counterRepaints{};
    std::array<Clock::time_point, DisplayPacing::counters> lastAnnounced{};
    Clock::duration shortestGap = Clock::duration::max(); // between one counter's announcements
    std::vector<Clock::time_point> names;                 // when the caption was told as the name

    void paint() {
        ++paints;
        maxPaintsInABeat = std::max(maxPaintsInABeat, ++paintsThisBeat);
    }

    void take(const DisplayPacing::Beat& f) {
        EXPECT_TRUE(!f.announceName || f.caption || captions > 0) << "told before it is shown";
        if (f.announceName) {
            names.push_back(now);
        }
        captions += f.caption;
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            if (f.announce[i]) {
                if (announcements[i] > 0) {
                    shortestGap = std::min(shortestGap, now - lastAnnounced[i]);
                }
                ++announcements[i];
                lastAnnounced[i] = now;
            }
        }
        bool askForPaint = f.paint; // the repaint asked for again
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            if (f.repaint[i]) {
                ++counterRepaints[i];
                askForPaint = true; // one for each counter, which Qt merges into one
            }
        }
        if (askForPaint && !pacing.holdPaint()) {
            paint();
        }
    }

    // One pass of the search: both counters and the caption change, the counters without
    // asking for a repaint; then the pump.
    void pass(Clock::duration length) {
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            pacing.counterSet(i);
            pacing.counterChanged(i);
        }
        pacing.captionChanged();
        now += length;
        const bool due = pacing.beatDue(now);
        const DisplayPacing::Beat f = pacing.tick(now);
        if (due) {
            ++beats;
            paintsThisBeat = 0;
        }
        take(f);
    }
};

TEST(DisplayPacing, OnePaintAndCaptionABeatAndAnnouncementsOnceAnInterval) {
    const struct {
        double rate;
        Clock::duration pass;
        Clock::duration run;
        int beats;                // one a refresh, or one a pass where a pass is longer
        int fewestTold, mostTold; // each counter's announcements: one a second
    } cases[] = {
        {60, 3us, 2s, 120, 2, 3},       // short passes, as at the start
        {60, 400us, 3s, 180, 3, 4},     // longer ones, as near the top
        {144, 20us, 1500ms, 216, 2, 2}, // a fast display
        {0, 50us, 2s, 60, 2, 3},        // a screen that tells no rate: 30 Hz, the slowest allowed
        {60, 40ms, 2s, 50, 2, 3},       // a pass longer than a beat: one beat each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, passes of " << c.pass.count() << " ns");
        PacedRun r;
        r.pacing.start(c.rate, r.now);
        const Clock::time_point end = r.now + c.run;
        while (r.now < end) {
            r.pass(c.pass);
        }
        EXPECT_NEAR(r.beats, c.beats, c.beats * 0.05 + 2);
        EXPECT_LE(r.maxPaintsInABeat, 1);
        EXPECT_LE(r.paints, r.beats + 1);
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            EXPECT_EQ(r.counterRepaints[i], r.beats) << "one repaint asked for a beat";
        }
        EXPECT_EQ(r.captions, r.beats);
        for (std::size_t i = 0; i < DisplayPacing::counters; ++i) {
            EXPECT_GE(r.announcements[i], c.fewestTold);
            EXPECT_LE(r.announcements[i], c.mostTold);
        }
        EXPECT_GE(r.shortestGap, 1s);

        // The end: what is held goes out once, and nothing is held after.
        const int announcedBefore = r.announcements[0];
        r.pacing.counterChanged(0);
        r.pacing.counterSet(0);
        r.pacing.captionChanged();
        const DisplayPacing::Beat last = r.pacing.stop();
        EXPECT_TRUE(last.caption);
        EXPECT_TRUE(last.announce[0]);
        EXPECT_TRUE(last.repaint[0]) << "the last count is painted";
        r.take(last);
        EXPECT_EQ(r.announcements[0], announcedBefore + 1);
        EXPECT_FALSE(r.pacing.running());
        EXPECT_FALSE(r.pacing.holdPaint());
        EXPECT_FALSE(r.pacing.holdPaint());
        r.now += 1s;
        const DisplayPacing::Beat after = r.pacing.tick(r.now);
        EXPECT_FALSE(after.caption || after.paint || after.announce[0] || after.repaint[0]);
    }
}

// While the caption changes on every pass, it is told as the window's name at once, then once
// every 10 s, later while the focus moves, and once more at the end if it changed since.
TEST(DisplayPacing, TheNameIsToldAtAReadersPace) {
    PacedRun r;
    r.pacing.start(60, r.now);
    const Clock::time_point start = r.now;
    while (r.now < start + 35s) {
        r.pass(100us);
    }
    ASSERT_EQ(r.names.size(), 4u);
    EXPECT_LT(r.names[0] - start, 20ms) << "the first caption is told at once";
    for (std::size_t i = 1; i < r.names.size(); ++i) {
        EXPECT_GE(r.names[i] - r.names[i - 1], 10s);
        EXPECT_LT(r.names[i] - r.names[i - 1], 10s + 20ms);
    }

    // The focus moves twice, a few seconds apart: the name waits 10 s after each.
    const Clock::time_point moved = r.names.back() + 8s;
    while (r.now < moved) {
        r.pass(100us);
    }
    r.pacing.focusMoved(r.now);
    const Clock::time_point again = r.now + 4s;
    while (r.now < again) {
        r.pass(100us);
    }
    r.pacing.focusMoved(r.now);
    const std::size_t before = r.names.size();
    while (r.now < again + 10s + 20ms) {
        r.pass(100us);
    }
    ASSERT_EQ(r.names.size(), before + 1);
    EXPECT_GE(r.names.back() - again, 10s);

    r.pacing.captionChanged();
    const DisplayPacing::Beat last = r.pacing.stop();
    EXPECT_TRUE(last.caption && last.announceName) << "the last caption is shown and told";
    r.now += 1s;
    EXPECT_FALSE(r.pacing.tick(r.now).announceName);

    DisplayPacing unchanged;
    unchanged.start(60, r.now);
    unchanged.captionChanged();
    EXPECT_TRUE(unchanged.tick(r.now).announceName);
    EXPECT_FALSE(unchanged.stop().announceName) << "nothing new to tell at the end";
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
    EXPECT_EQ(pacing.nextBeat(), now + 20ms) << "what the pump's wait ends at";
    EXPECT_FALSE(pacing.beatDue(now + 19ms));
    EXPECT_FALSE(pacing.tick(now + 19ms).paint) << "not before the beat";
    EXPECT_EQ(pacing.nextBeat(), now + 20ms);
    EXPECT_TRUE(pacing.beatDue(now + 20ms));
    const DisplayPacing::Beat next = pacing.tick(now + 20ms);
    EXPECT_TRUE(next.paint);
    EXPECT_FALSE(pacing.holdPaint());
    EXPECT_FALSE(pacing.tick(now + 40ms).paint) << "nothing held, nothing painted";
    EXPECT_FALSE(pacing.holdPaint());
    EXPECT_TRUE(pacing.holdPaint());
    EXPECT_TRUE(pacing.stop().paint) << "the end paints what was held";
}

// A counter that changes only now and then is told at once, not an interval late.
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
    EXPECT_FALSE(pacing.tick(now + 980ms).announce[1]);
    EXPECT_TRUE(pacing.tick(now + 1s).announce[1]);
    EXPECT_FALSE(pacing.tick(now + 3s).announce[1]) << "told once";
    pacing.counterChanged(1);
    EXPECT_TRUE(pacing.tick(now + 3s + 20ms).announce[1]);
}

TEST(DisplayPacing, NothingIsHeldWithoutASearch) {
    DisplayPacing pacing;
    EXPECT_FALSE(pacing.running());
    EXPECT_FALSE(pacing.beatDue(Clock::now()));
    EXPECT_FALSE(pacing.holdPaint());
    EXPECT_FALSE(pacing.holdPaint());
    pacing.captionChanged();
    pacing.counterSet(0);
    const DisplayPacing::Beat f = pacing.tick(Clock::now());
    EXPECT_FALSE(f.caption || f.paint || f.repaint[0]);
    EXPECT_FALSE(pacing.stop().repaint[0]);
}

} // namespace
} // namespace talvenor
