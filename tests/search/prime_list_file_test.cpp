#include "prime_list_file.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using PrimeListFile = InTempDir;

TEST_F(PrimeListFile, SeedReplacesWhateverWasThere) {
    writeFile("old content that is much longer than the seeds\r\n");
    ASSERT_TRUE(seedPrimeFile().ok());
    EXPECT_EQ(readFile(), " 2\r\n 3\r\n 5\r\n");
}

TEST_F(PrimeListFile, SeedFailureNamesTheStepAndReason) {
    std::filesystem::create_directory("Prime.txt");
    const WriteResult result = seedPrimeFile();
    EXPECT_EQ(result.failed, WriteResult::Failed::Open);
    EXPECT_EQ(describe(result), "Is a directory");
}

TEST_F(PrimeListFile, AppendPrimeWritesOneSpacedLine) {
    ASSERT_TRUE(seedPrimeFile().ok());
    ASSERT_TRUE(appendPrime(7).ok());
    ASSERT_TRUE(appendPrime(INT32_MAX).ok());
    EXPECT_EQ(readFile(), " 2\r\n 3\r\n 5\r\n 7 \r\n 2147483647 \r\n");
}

TEST_F(PrimeListFile, AppendPrimeCreatesAMissingFile) {
    ASSERT_TRUE(appendPrime(11).ok());
    EXPECT_EQ(readFile(), " 11 \r\n");
}

// A disk that fills in the middle of the line must not leave part of it behind.
TEST_F(PrimeListFile, AppendThatRunsOutOfSpaceLeavesNoPartialLine) {
    ASSERT_TRUE(seedPrimeFile().ok());
    {
        FileSizeLimit limit(12 + 3); // room for " 10" of " 1009 \r\n"
        const WriteResult result = appendPrime(1009);
        EXPECT_EQ(result.failed, WriteResult::Failed::Write);
        EXPECT_EQ(result.errnum, EFBIG);
    }
    EXPECT_EQ(readFile(), " 2\r\n 3\r\n 5\r\n");
}

TEST_F(PrimeListFile, AppendToDevFullFails) {
    std::filesystem::create_symlink("/dev/full", "Prime.txt");
    const WriteResult result = appendPrime(7);
    EXPECT_EQ(result.failed, WriteResult::Failed::Write);
    EXPECT_EQ(describe(result), "No space left on device");
}

TEST_F(PrimeListFile, AppendLinesKeepsWholeLinesOnly) {
    writeFile(" 2\r\n");
    const std::string lines[] = {"", "/*", "a line that does not fit", "*/"};
    {
        FileSizeLimit limit(4 + 2 + 4 + 10);
        const WriteResult result = appendLines(lines, std::size(lines));
        EXPECT_EQ(result.failed, WriteResult::Failed::Write);
    }
    // The long line is lost alone; the one after it still fits.
    EXPECT_EQ(readFile(), " 2\r\n\r\n/*\r\n*/\r\n");
}

TEST_F(PrimeListFile, AppendLinesDoesNotCreateAMissingFile) {
    const std::string lines[] = {"/*", "*/"};
    const WriteResult result = appendLines(lines, std::size(lines));
    EXPECT_EQ(result.failed, WriteResult::Failed::Open);
    EXPECT_FALSE(std::filesystem::exists("Prime.txt"));
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> numbers; // read before the failure
    ReadError error;
};

void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

class Reader : public InTempDir, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(Reader, ReadsNumbersUntilTheFirstFailure) {
    const ReaderCase& c = GetParam();
    writeFile(c.bytes);
    PrimeReader reader;
    ASSERT_TRUE(reader.open());
    std::vector<std::int32_t> numbers;
    std::int32_t n;
    while (reader.next(n)) {
        numbers.push_back(n);
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(reader.failure().error, c.error);
    EXPECT_FALSE(reader.next(n)) << "a failed reader must stay failed";
}

const std::string longGap(PrimeReader::firstChunk - 3, ' ');

INSTANTIATE_TEST_SUITE_P(
    Syntax, Reader,
    ::testing::Values(
        ReaderCase{"SeedAndPrimeLines",
                   " 2\r\n 3\r\n 5\r\n 7 \r\n 11 \r\n",
                   {2, 3, 5, 7, 11},
                   ReadError::EndedEarly},
        ReaderCase{"NoLineEndAtTheEnd", " 2\r\n 3", {2, 3}, ReadError::EndedEarly},
        ReaderCase{"CommasAndBlankLines",
                   "2,3,,5\r\n\r\n\n7 , 11",
                   {2, 3, 5, 7, 11},
                   ReadError::EndedEarly},
        ReaderCase{"PlusSign", " +2 +3", {2, 3}, ReadError::EndedEarly},
        ReaderCase{"MinusSignIsNotAscending", " 2 -3", {2}, ReadError::NotAscending},
        ReaderCase{"LoneSign", " 2 - 3", {2}, ReadError::NotANumber},
        ReaderCase{"SignAtTheEnd", " 2 +", {2}, ReadError::NotANumber},
        ReaderCase{"Letters", " 2\r\n 3\r\nfive\r\n", {2, 3}, ReadError::NotANumber},
        ReaderCase{"DigitsThenLetters", " 2\r\n 3x\r\n", {2}, ReadError::NotANumber},
        ReaderCase{"Tab", " 2\t3", {}, ReadError::NotANumber},
        ReaderCase{"NulBytes", std::string(" 2\r\n\0\0\0", 7), {2}, ReadError::NotANumber},
        ReaderCase{"Largest32Bit", " 2 2147483647 ", {2, 2147483647}, ReadError::EndedEarly},
        ReaderCase{"TooLargeFor32Bits", " 2 2147483648 ", {2}, ReadError::TooLarge},
        ReaderCase{"VeryLongNumber", " 2 99999999999999999999999999", {2}, ReadError::TooLarge},
        ReaderCase{"Repeated", " 2 3 3 5", {2, 3}, ReadError::NotAscending},
        ReaderCase{"Descending", " 2 5 3", {2, 5}, ReadError::NotAscending},
        ReaderCase{"ZeroWouldDivideByZero", " 0 2", {}, ReadError::NotAscending},
        ReaderCase{"OneIsNoDivisor", " 1 2", {}, ReadError::NotAscending},
        ReaderCase{"Empty", "", {}, ReadError::EndedEarly},
        ReaderCase{"OnlySeparators", " \r\n, \r\n", {}, ReadError::EndedEarly},
        ReaderCase{"NumberAcrossTheFirstChunk",
                   " 2" + longGap + "123456789 ",
                   {2, 123456789},
                   ReadError::EndedEarly}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrimeListFile, ReaderReportsAMissingFile) {
    PrimeReader reader;
    EXPECT_FALSE(reader.open());
    EXPECT_EQ(reader.failure().error, ReadError::Open);
    EXPECT_EQ(describe(reader.failure()), "No such file or directory");
}

TEST_F(PrimeListFile, ReaderReportsADirectory) {
    std::filesystem::create_directory("Prime.txt");
    PrimeReader reader;
    std::int32_t n;
    EXPECT_FALSE(reader.open() && reader.next(n));
    EXPECT_EQ(describe(reader.failure()), "Is a directory");
}

// None of these streams may keep the reader going.
TEST_F(PrimeListFile, ReaderEndsOnEndlessStreams) {
    std::int32_t n;
    std::filesystem::create_symlink("/dev/zero", "Prime.txt");
    PrimeReader zeros;
    ASSERT_TRUE(zeros.open());
    EXPECT_FALSE(zeros.next(n));
    EXPECT_EQ(zeros.failure().error, ReadError::NotANumber);
    std::filesystem::remove("Prime.txt");

    ASSERT_EQ(::mkfifo("Prime.txt", 0600), 0);
    PrimeReader fifo; // no writer: must not block
    EXPECT_FALSE(fifo.open() && fifo.next(n));
    EXPECT_NE(fifo.failure().error, ReadError::None);
}

TEST_F(PrimeListFile, ReaderGivesUpOnAnEndlessRunOfSeparators) {
    {
        std::ofstream out("Prime.txt", std::ios::binary);
        const std::string spaces(1 << 20, ' ');
        for (std::uint64_t written = 0; written <= readLimitBytes; written += spaces.size()) {
            out << spaces;
        }
    }
    PrimeReader reader;
    std::int32_t n;
    ASSERT_TRUE(reader.open());
    EXPECT_FALSE(reader.next(n));
    EXPECT_EQ(reader.failure().error, ReadError::TooLong);
}

TEST_F(PrimeListFile, ReaderReadsOnlyThePrefixItNeeds) {
    std::string bytes = " 2\r\n 3\r\n 5\r\n";
    for (int p : sievePrimes(100000)) {
        if (p > 5) {
            bytes += " " + std::to_string(p) + " \r\n";
        }
    }
    writeFile(bytes);
    PrimeReader reader;
    ASSERT_TRUE(reader.open());
    std::int32_t n;
    ASSERT_TRUE(reader.next(n));
    EXPECT_EQ(reader.bytesRead(), PrimeReader::firstChunk);
    while (reader.next(n) && n < 10000) {
    }
    EXPECT_LT(reader.bytesRead(), bytes.size() / 2);
}

} // namespace
} // namespace talvenor::testing
