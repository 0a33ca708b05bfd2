#include "prime_reader.h"
#include "test_dir.h"
#include "trial_division.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvenor::testing {
namespace {

TEST(RoundedRoot, RoundsRatherThanTruncates) {
    EXPECT_EQ(roundedRoot(7), 3);  // 2.6458
    EXPECT_EQ(roundedRoot(13), 4); // 3.6056
    EXPECT_EQ(roundedRoot(31), 6); // 5.5678
    EXPECT_EQ(roundedRoot(49), 7);
    EXPECT_EQ(roundedRoot(2147483647), 46341); // 46340.95
}

struct Candidate {
    std::int32_t candidate;
    std::int32_t limit;
    std::int32_t lastDivisor; // the last of the divisors read
    Verdict verdict;
};

void PrintTo(const Candidate& c, std::ostream* out) {
    *out << c.candidate;
}

class PrimeTestTable : public InTempDir, public ::testing::WithParamInterface<Candidate> {};

TEST_P(PrimeTestTable, DividesByTheFileUpToTheRoundedRoot) {
    const Candidate& c = GetParam();
    writeFile(" 2\r\n 3\r\n 5\r\n 7 \r\n 11 \r\n 13 \r\n");
    TrialState state;
    PrimeReader reader;
    ReadFailure why;
    EXPECT_EQ(testCandidate(c.candidate, state, reader, why), c.verdict);
    EXPECT_EQ(state.limit, c.limit);
    EXPECT_EQ(state.divisor, c.lastDivisor);
    EXPECT_EQ(state.remainder, c.candidate % c.lastDivisor);
    EXPECT_EQ(why.error, ReadError::None);
}

INSTANTIATE_TEST_SUITE_P(
    FirstCandidates, PrimeTestTable,
    ::testing::Values(Candidate{7, 3, 3, Verdict::Prime}, Candidate{9, 3, 3, Verdict::Composite},
                      Candidate{11, 3, 3, Verdict::Prime}, Candidate{13, 4, 5, Verdict::Prime},
                      Candidate{15, 4, 3, Verdict::Composite},
                      Candidate{21, 5, 3, Verdict::Composite}, Candidate{23, 5, 5, Verdict::Prime},
                      Candidate{25, 5, 5, Verdict::Composite}, Candidate{31, 6, 7, Verdict::Prime},
                      Candidate{35, 6, 5, Verdict::Composite},
                      Candidate{49, 7, 7, Verdict::Composite}));

// A file without the divisors needed gives no verdict, not "prime", and the run's variables
// keep the values the test had reached.
struct ShortFile {
    const char* name;
    std::function<void()> prepare;
    std::int32_t candidate;
    ReadError error;
    TrialState after; // from TrialState{1, 2, 3}
};

void PrintTo(const ShortFile& c, std::ostream* out) {
    *out << c.name;
}

class TrialDivisionFailure : public InTempDir, public ::testing::WithParamInterface<ShortFile> {};

TEST_P(TrialDivisionFailure, GivesNoVerdict) {
    const ShortFile& c = GetParam();
    c.prepare();
    TrialState state{1, 2, 3};
    PrimeReader reader;
    ReadFailure why;
    EXPECT_EQ(testCandidate(c.candidate, state, reader, why), Verdict::Unknown);
    EXPECT_EQ(why.error, c.error);
    EXPECT_EQ(state.limit, c.after.limit);
    EXPECT_EQ(state.divisor, c.after.divisor);
    EXPECT_EQ(state.remainder, c.after.remainder);
}

INSTANTIATE_TEST_SUITE_P(Files, TrialDivisionFailure,
                         ::testing::Values(ShortFile{"EndsBeforeTheRoot",
                                                     [] { writeFile(" 2\r\n 3\r\n 5\r\n"); },
                                                     49,
                                                     ReadError::EndedEarly,
                                                     {7, 5, 4}},
                                           ShortFile{
                                               "Missing", [] {}, 7, ReadError::Open, {3, 2, 3}},
                                           ShortFile{"GarbageAfterTwo",
                                                     [] { writeFile(" 2\r\n x\r\n"); },
                                                     7,
                                                     ReadError::NotANumber,
                                                     {3, 2, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace talvenor::testing
