#include "search/prime_reader.h"
#include "search/trial_division.h"
#include "tests/common/test_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The divisors a test reads are checked against what the run wrote: where they differ, even
// in a way that leaves the verdict right, there is none.
struct WrittenCase {
    const char* name;
    int writtenUpTo;                        // the run wrote the seeds and the primes up to this
    std::function<std::string()> fileBytes; // what Prime.txt holds when the candidate is tested
    std::int32_t candidate;
    Verdict verdict;
    ReadError error;
};

void PrintTo(const WrittenCase& c, std::ostream* out) {
    *out << c.name;
}

// The bytes of the primes up to n with the first `from` made `to`.
std::string editedBytes(int n, const std::string& from, const std::string& to) {
    std::string bytes = primeFileBytes(n);
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
}

class TrialDivisionCheck : public InTempDir, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(TrialDivisionCheck, GivesAVerdictOnlyOnWhatWasWritten) {
    const WrittenCase& c = GetParam();
    WrittenNumbers written;
    for (int p : sievePrimes(c.writtenUpTo)) {
        written.add(p);
    }
    writeFile(c.fileBytes());
    TrialState state;
    PrimeReader reader;
    ReadFailure why;
    EXPECT_EQ(testCandidate(c.candidate, state, reader, why, &written), c.verdict);
    EXPECT_EQ(why.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TrialDivisionCheck,
    ::testing::Values(
        WrittenCase{"AsWritten", 200, [] { return primeFileBytes(200); }, 10403, // 101 * 103
                    Verdict::Composite, ReadError::None},
        WrittenCase{"PrimeAsWritten", 200, [] { return primeFileBytes(200); }, 10007,
                    Verdict::Prime, ReadError::None},
        // With 9 in the place of 7, 49 would be prime.
        WrittenCase{"DivisorChanged", 200, [] { return editedBytes(200, " 7 ", " 9 "); }, 49,
                    Verdict::Unknown, ReadError::Changed},
        WrittenCase{"SeedChanged", 200, [] { return editedBytes(200, " 3\r", " 4\r"); }, 9,
                    Verdict::Unknown, ReadError::Changed},
        // 10, 14 for 11, 13: the same sum, 289 = 17 * 17 still composite.
        WrittenCase{"TwoChangedThatKeepTheSum", 200,
                    [] { return editedBytes(200, " 11 \r\n 13 ", " 10 \r\n 14 "); }, 289,
                    Verdict::Unknown, ReadError::Changed},
        // 4, 9, 10 for 5, 7, 11: the sum and the sum weighted by place both kept, read to the
        // end; 245 = 5 * 7 * 7 would be prime with 2, 3, 4, 9, 10, 13 and 17.
        WrittenCase{"ThreeChangedThatKeepBothSums", 200,
                    [] { return editedBytes(200, " 5\r\n 7 \r\n 11 ", " 4\r\n 9 \r\n 10 "); }, 245,
                    Verdict::Unknown, ReadError::Changed},
        // 100, 105, 106 for 101, 103, 107: 11413 = 101 * 113 would be prime.
        WrittenCase{
            "ThreeChangedThatKeepBothSumsAtAHundredAndOne", 200,
            [] { return editedBytes(200, " 101 \r\n 103 \r\n 107 ", " 100 \r\n 105 \r\n 106 "); },
            11413, Verdict::Unknown, ReadError::Changed},
        // 49 would be prime with 11 before 7.
        WrittenCase{"TwoLinesSwapped", 200,
                    [] { return editedBytes(200, " 7 \r\n 11 ", " 11 \r\n 7 "); }, 49,
                    Verdict::Unknown, ReadError::Changed},
        // What is never read is the identity check's to find.
        WrittenCase{"ChangedBeyondTheDivisorsRead", 200,
                    [] { return editedBytes(200, " 199 ", " 198 "); }, 49, Verdict::Composite,
                    ReadError::None},
        WrittenCase{"GarbageWhereANumberWasWritten", 200,
                    [] { return editedBytes(200, " 7 ", " x "); }, 49, Verdict::Unknown,
                    ReadError::Changed},
        WrittenCase{"EndsBeforeWhatWasWritten", 200, [] { return std::string(seedBytes); }, 49,
                    Verdict::Unknown, ReadError::Changed},
        WrittenCase{"MoreThanWasWritten", 7, [] { return primeFileBytes(200); }, 121,
                    Verdict::Unknown, ReadError::Changed},
        // The run's own file, as it wrote it, that lacks the divisors a candidate needs.
        WrittenCase{"EndsWhereTheRunStoppedWriting", 5, [] { return std::string(seedBytes); }, 49,
                    Verdict::Unknown, ReadError::EndedEarly}),
    [](const auto& info) { return std::string(info.param.name); });

// The numbers are kept as they were written, each in its place, with a 0 after the last.
TEST(WrittenNumbersKeep, EachNumberInItsPlace) {
    WrittenNumbers written;
    written.addLines(" 2\r\n 3\r\n 5\r\n");
    written.add(7);
    written.add(11);
    EXPECT_EQ(written.count(), 5u);
    EXPECT_EQ(std::vector<std::int32_t>(written.numbers(), written.numbers() + 6),
              (std::vector<std::int32_t>{2, 3, 5, 7, 11, 0}));
    written.clear();
    EXPECT_EQ(written.count(), 0u);
    EXPECT_EQ(written.numbers()[0], 0);
}

// Only the divisors some 32-bit candidate may need are covered: up to the first at or above
// the root of the largest.
TEST(WrittenNumbersCover, TheDivisorsAnyCandidateNeeds) {
    WrittenNumbers written;
    const std::vector<int> primes = sievePrimes(50000);
    for (int p : primes) {
        written.add(p);
    }
    const auto needed = static_cast<std::size_t>(
        std::find_if(primes.begin(), primes.end(), [](int p) { return p >= 46341; }) -
        primes.begin() + 1);
    EXPECT_EQ(written.count(), needed);
}

} // namespace
} // namespace talvenor::testing
