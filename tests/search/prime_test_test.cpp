/*
 * Checks the rounding of the square root, and the trial division that takes its divisors from a
 * prime file. Table cases write a complete file and compare verdict, limit, last divisor and
 * remainder; the failure cases use a short file or none and expect Unknown with a reason. Each
 * file case works in the fixture's directory, so the file must be written before testCandidate is
 * called.
 */
#include "prime_list_file.h"
#include "prime_test.h"
#include "test_dir.h"

#include <gtest/gtest.h>

namespace talvenor::testing {
namespace {

TEST(RoundedRoot, RoundsRatherThanTruncates) {
    EXPECT_EQ(roundedRoot(7), 3);  // 2.6458
    EXPECT_EQ(roundedRoot(13), 4); // 3.6056
    EXPECT_EQ(roundedRoot(31), 6); // 5.5678
    EXPECT_EQ(roundedRoot(49), 7);
    // The root is rounded up here, and 46341 squared is 2147488281, which no longer fits in 32
    // signed bits.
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

// InTempDir is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PrimeTestTable : public InTempDir, public ::testing::WithParamInterface<Candidate> {};

TEST_P(PrimeTestTable, DividesByTheFileUpToTheRoundedRoot) {
    const Candidate& c = GetParam();
    // Both line forms must parse: without a space after the number, and with one.
    writeFile(" 2\r\n 3\r\n 5\r\n 7 \r\n 11 \r\n 13 \r\n");
    TestState state;
    ReadFailure why;
    EXPECT_EQ(testCandidate(c.candidate, state, why), c.verdict);
    EXPECT_EQ(state.limit, c.limit);
    EXPECT_EQ(state.divisor, c.lastDivisor);
    EXPECT_EQ(state.remainder, c.candidate % c.lastDivisor);
    EXPECT_EQ(why.error, ReadError::None);
}

// Division ends at a divisor that divides evenly or is at least the limit. For 13 the limit is 4,
// so 3 is not enough and 5 is read; 15 has the same limit but ends at 3.
INSTANTIATE_TEST_SUITE_P(
    FirstCandidates, PrimeTestTable,
    ::testing::Values(Candidate{7, 3, 3, Verdict::Prime}, Candidate{9, 3, 3, Verdict::Composite},
                      Candidate{11, 3, 3, Verdict::Prime}, Candidate{13, 4, 5, Verdict::Prime},
                      Candidate{15, 4, 3, Verdict::Composite},
                      Candidate{21, 5, 3, Verdict::Composite}, Candidate{23, 5, 5, Verdict::Prime},
                      Candidate{25, 5, 5, Verdict::Composite}, Candidate{31, 6, 7, Verdict::Prime},
                      Candidate{35, 6, 5, Verdict::Composite},
                      Candidate{49, 7, 7, Verdict::Composite}));

using PrimeTestFailure = InTempDir;

// A file that ends before the root is reached gives no verdict, not "prime".
TEST_F(PrimeTestFailure, ShortFileGivesNoVerdictAndKeepsTheLastValues) {
    // 49 needs a divisor of at least 7, but the file ends at 5, leaving 49 % 5 = 4 as the last
    // remainder.
    writeFile(" 2\r\n 3\r\n 5\r\n");
    TestState state;
    ReadFailure why;
    EXPECT_EQ(testCandidate(49, state, why), Verdict::Unknown);
    EXPECT_EQ(why.error, ReadError::EndedEarly);
    EXPECT_EQ(state.limit, 7);
    EXPECT_EQ(state.divisor, 5);
    EXPECT_EQ(state.remainder, 4);
}

TEST_F(PrimeTestFailure, MissingFileGivesNoVerdict) {
    // Nonzero starting values show that a failed open leaves divisor and remainder untouched.
    TestState state{1, 2, 3};
    ReadFailure why;
    EXPECT_EQ(testCandidate(7, state, why), Verdict::Unknown);
    EXPECT_EQ(why.error, ReadError::Open);
    EXPECT_EQ(state.divisor, 2);
    EXPECT_EQ(state.remainder, 3);
}

} // namespace
} // namespace talvenor::testing
