/*
 * Checks the arithmetic and wording of a run's summary, then the order in which it is delivered.
 * Times are cut to whole seconds before hours are taken from them, and both texts are built from
 * the same RunTotals. The last test runs the real sequence against a fake window and a claimed
 * Prime.txt.
 */
#include "search/run_summary.h"
#include "tests/common/test_dir.h"
#include "tests/search/fake_window.h"
#include "testsupport/claimed_file.h"

#include <gtest/gtest.h>

namespace talvenor::testing {
namespace {

struct Elapsed {
    double seconds;
    std::int64_t wholeSeconds;
    std::int64_t hours;
};

void PrintTo(const Elapsed& e, std::ostream* out) {
    *out << e.seconds << " s";
}

class ElapsedTime : public ::testing::TestWithParam<Elapsed> {};

TEST_P(ElapsedTime, KeepsWholeSecondsAndWholeHours) {
    const Elapsed& e = GetParam();
    // 1000.25 is exact in binary, so 8200.25 - 1000.25 gives exactly 7200 and the two-hour row
    // cannot slip to 7199.
    const double start = 1000.25; // a clock that does not start at zero
    EXPECT_EQ(elapsedSeconds(start, start + e.seconds), e.wholeSeconds);
    EXPECT_EQ(elapsedHours(elapsedSeconds(start, start + e.seconds)), e.hours);
}

// Fractions are dropped, not rounded: 3599.9 stays at 3599 seconds and 0 hours. An end before the
// start, as when a clock is set back, counts as 0.
INSTANTIATE_TEST_SUITE_P(Durations, ElapsedTime,
                         ::testing::Values(Elapsed{0.4, 0, 0}, Elapsed{8.6, 8, 0},
                                           Elapsed{3599.9, 3599, 0}, Elapsed{3600.5, 3600, 1},
                                           Elapsed{7200.0, 7200, 2}, Elapsed{-3.0, 0, 0}));

TEST(SummaryMessage, TwoLinesJoinedByALoneCarriageReturn) {
    // 18.6 - 10.0 is 8.6, shown as 8. The 40 tested numbers do not appear in this message, only in
    // the block.
    const RunTotals totals{40, 12, 10.0, 18.6};
    EXPECT_EQ(summaryMessage(totals), "Found 12 prime numbers.\rElapsed time: 8 seconds.");
    EXPECT_EQ(summaryMessage(totals, "Stopped early: why."),
              "Found 12 prime numbers.\rElapsed time: 8 seconds.\rStopped early: why.");
}

TEST(SummaryBlock, NineLinesWithTheCountsAndTimes) {
    const RunTotals totals{1, 1, 0.0, 3600.5};
    // The empty first entry is a line of its own and counts towards the nine. The wording stays
    // plural even for 1.
    const SummaryBlock expected = {"",
                                   "/*",
                                   "Computed with 'Talvenor'",
                                   "(C) 2026 Talvenor",
                                   "",
                                   "Tested 1 numbers.",
                                   "Found 1 prime numbers.",
                                   "Elapsed time to compute: 3600 seconds (1 hours).",
                                   "*/"};
    EXPECT_EQ(summaryBlock(totals), expected);
}

using RunSummary = InTempDir;

TEST_F(RunSummary, BlockIsWrittenOnlyAfterTheMessageIsDismissed) {
    writeFile(" 2\r\n 3\r\n 5\r\n");
    FakeWindow window;
    std::string whileShown;
    // Runs while the message is up, so it catches the file as it stands before the block is added.
    window.onMessage = [&](FakeWindow&) { whileShown = readFile(); };
    RunFile file;
    ASSERT_TRUE(claimPrimeFile(file));
    EXPECT_TRUE(runSummary(window, {3, 2, 0.0, 0.5}, {}, file).ok());
    EXPECT_EQ(window.messages, 1);
    EXPECT_EQ(window.messageTitle, "Talvenor");
    EXPECT_EQ(whileShown, " 2\r\n 3\r\n 5\r\n");
    EXPECT_EQ(crlfLines(readFile()).size(), 3u + 9u);
}

} // namespace
} // namespace talvenor::testing
