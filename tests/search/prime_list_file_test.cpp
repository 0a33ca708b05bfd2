#include "prime_list_file.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using PrimeListFile = InTempDir;

const std::string seeds = " 2\r\n 3\r\n 5\r\n";

TEST_F(PrimeListFile, SeedReplacesWhateverWasThere) {
    writeFile("old content that is much longer than the seeds\r\n");
    FileLength length = -1;
    ASSERT_TRUE(seedPrimeFile(length).ok());
    EXPECT_EQ(readFile(), seeds);
    EXPECT_EQ(length, 12);
}

TEST_F(PrimeListFile, SeedFailureNamesTheStepAndReason) {
    std::filesystem::create_directory("Prime.txt");
    FileLength length = 0;
    const WriteResult result = seedPrimeFile(length);
    EXPECT_EQ(result.failed, WriteResult::Failed::Open);
    EXPECT_EQ(describe(result), "Is a directory");
}

TEST_F(PrimeListFile, AppendPrimeWritesOneSpacedLineAndKeepsTheLength) {
    FileLength length = 0;
    ASSERT_TRUE(seedPrimeFile(length).ok());
    ASSERT_TRUE(appendPrime(7, length).ok());
    ASSERT_TRUE(appendPrime(INT32_MAX, length).ok());
    EXPECT_EQ(readFile(), seeds + " 7 \r\n 2147483647 \r\n");
    EXPECT_EQ(length, static_cast<FileLength>(readFile().size()));
    EXPECT_TRUE(isRunFile(length));
}

// What another program may have done to the file since the run last wrote it.
struct Foreign {
    const char* name;
    std::function<void()> act;
};

void PrintTo(const Foreign& f, std::ostream* out) {
    *out << f.name;
}

class ForeignFile : public InTempDir, public ::testing::WithParamInterface<Foreign> {};

// Nothing may go into a file that is not the run's own: not a prime, not the block.
TEST_P(ForeignFile, IsNeitherCreatedNorWritten) {
    FileLength length = 0;
    ASSERT_TRUE(seedPrimeFile(length).ok());
    ASSERT_TRUE(appendPrime(7, length).ok());
    ASSERT_TRUE(appendPrime(11, length).ok());
    ASSERT_TRUE(appendPrime(13, length).ok());
    GetParam().act();
    const bool existed = std::filesystem::exists("Prime.txt");
    const bool regular = std::filesystem::is_regular_file("Prime.txt");
    const std::string before = regular ? readFile() : "";
    const FileLength runLength = length;

    EXPECT_EQ(appendPrime(17, length).failed, WriteResult::Failed::Foreign);
    const std::string lines[] = {"/*", "*/"};
    EXPECT_EQ(appendLines(lines, std::size(lines), length).failed, WriteResult::Failed::Foreign);
    EXPECT_FALSE(isRunFile(length));
    EXPECT_EQ(length, runLength);
    EXPECT_EQ(std::filesystem::exists("Prime.txt"), existed);
    if (regular) {
        EXPECT_EQ(readFile(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ForeignFile,
    ::testing::Values(
        Foreign{"Deleted", [] { std::filesystem::remove("Prime.txt"); }},
        Foreign{"PrimeCutOut", [] { writeFile(seeds + " 7 \r\n 13 \r\n"); }},
        Foreign{"LfLineEnds", [] { writeFile(" 2\n 3\n 5\n 7 \n 11 \n 13 \n"); }},
        Foreign{"Emptied", [] { writeFile(""); }},
        Foreign{"SecondWritersLine", [] { writeFile(seeds + " 7 \r\n 11 \r\n 13 \r\n 15 \r\n"); }},
        Foreign{"ReplacedByADirectory",
                [] {
                    std::filesystem::remove("Prime.txt");
                    std::filesystem::create_directory("Prime.txt");
                }},
        Foreign{"ReplacedByAFifo",
                [] {
                    std::filesystem::remove("Prime.txt");
                    ASSERT_EQ(::mkfifo("Prime.txt", 0600), 0);
                }},
        Foreign{"DirectoryRemoved",
                [] { std::filesystem::remove_all(std::filesystem::current_path()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that fills in the middle of the line must not leave part of it behind.
TEST_F(PrimeListFile, AppendThatRunsOutOfSpaceLeavesNoPartialLine) {
    FileLength length = 0;
    ASSERT_TRUE(seedPrimeFile(length).ok());
    {
        FileSizeLimit limit(12 + 3); // room for " 10" of " 1009 \r\n"
        const WriteResult result = appendPrime(1009, length);
        EXPECT_EQ(result.failed, WriteResult::Failed::Write);
        EXPECT_EQ(result.errnum, EFBIG);
    }
    EXPECT_EQ(readFile(), seeds);
    EXPECT_EQ(length, 12);
}

TEST_F(PrimeListFile, AppendToDevFullFails) {
    std::filesystem::create_symlink("/dev/full", "Prime.txt");
    FileLength length = 0; // where /dev/full says its end is
    const WriteResult result = appendPrime(7, length);
    EXPECT_EQ(result.failed, WriteResult::Failed::Write);
    EXPECT_EQ(describe(result), "No space left on device");
}

// A close that fails may have lost the line: it is cut back off and not counted.
TEST_F(PrimeListFile, FailedCloseCutsTheLineBackOff) {
    FileLength length = 0;
    ASSERT_TRUE(seedPrimeFile(length).ok());
    detail::closeFile = [](int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    };
    const WriteResult result = appendPrime(7, length);
    detail::closeFile = ::close;
    EXPECT_EQ(result.failed, WriteResult::Failed::Close);
    EXPECT_EQ(describe(result), "Input/output error");
    EXPECT_EQ(readFile(), seeds);
    EXPECT_EQ(length, 12);
    EXPECT_TRUE(appendPrime(7, length).ok()) << "the run's file is still its own";
}

TEST_F(PrimeListFile, AppendLinesKeepsWholeLinesOnly) {
    writeFile(" 2\r\n");
    FileLength length = 4;
    const std::string lines[] = {"", "/*", "a line that does not fit", "*/"};
    {
        FileSizeLimit limit(4 + 2 + 4 + 10);
        const WriteResult result = appendLines(lines, std::size(lines), length);
        EXPECT_EQ(result.failed, WriteResult::Failed::Write);
    }
    // The long line is lost alone; the one after it still fits.
    EXPECT_EQ(readFile(), " 2\r\n\r\n/*\r\n*/\r\n");
    EXPECT_EQ(length, 14);
}

TEST_F(PrimeListFile, OneSearchPerDirectory) {
    DirectoryLock first;
    ASSERT_TRUE(first.acquire());
    DirectoryLock second;
    EXPECT_FALSE(second.acquire());
    std::filesystem::create_directory("elsewhere");
    std::filesystem::current_path("elsewhere");
    EXPECT_TRUE(second.acquire()) << "another directory is free";
    second.release();
    std::filesystem::current_path("..");
    first.release();
    EXPECT_TRUE(second.acquire()) << "the lock goes with its holder";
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

std::vector<std::int32_t> readAll(PrimeReader& reader, bool carefully = false) {
    std::vector<std::int32_t> numbers;
    std::int32_t n;
    while (carefully ? reader.nextCarefully(n) : reader.next(n)) {
        numbers.push_back(n);
    }
    return numbers;
}

class Reader : public InTempDir, public ::testing::WithParamInterface<ReaderCase> {};

// Every row at several first-chunk sizes, so that a chunk edge falls at every byte of the
// short rows: inside a number, on a sign, right after one.
TEST_P(Reader, ReadsNumbersUntilTheFirstFailure) {
    const ReaderCase& c = GetParam();
    writeFile(c.bytes);
    for (std::size_t chunk : {1, 2, 3, 5, 7, 512}) {
        SCOPED_TRACE(chunk);
        PrimeReader reader(chunk);
        ASSERT_TRUE(reader.open());
        EXPECT_EQ(readAll(reader), c.numbers);
        EXPECT_EQ(reader.failure().error, c.error);
        std::int32_t n;
        EXPECT_FALSE(reader.next(n)) << "a failed reader must stay failed";
    }
}

const std::string longGap(PrimeReader::defaultFirstChunk - 3, ' ');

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
        ReaderCase{"SignAsTheLastByteOfTheFirstChunk",
                   " 2" + longGap.substr(1) + "+3 ",
                   {2, 3},
                   ReadError::EndedEarly},
        ReaderCase{"Letters", " 2\r\n 3\r\nfive\r\n", {2, 3}, ReadError::NotANumber},
        ReaderCase{"DigitsThenLetters", " 2\r\n 3x\r\n", {2}, ReadError::NotANumber},
        ReaderCase{"Tab", " 2\t3", {}, ReadError::NotANumber},
        ReaderCase{"NulBytes", std::string(" 2\r\n\0\0\0", 7), {2}, ReadError::NotANumber},
        ReaderCase{"NulAfterDigits", std::string(" 2 3\0 5", 7), {2}, ReadError::NotANumber},
        ReaderCase{"FourFiveAndSixDigits",
                   " 2 1009 \r\n 10007 \r\n 100003 \r\n",
                   {2, 1009, 10007, 100003},
                   ReadError::EndedEarly},
        ReaderCase{"FiveDigitsThenALetter", " 2 10007x ", {2}, ReadError::NotANumber},
        ReaderCase{"FourDigitsThenNul", std::string(" 2 1009\0 ", 9), {2}, ReadError::NotANumber},
        ReaderCase{
            "FiveDigitsNotAscending", " 2 10007 10007 ", {2, 10007}, ReadError::NotAscending},
        ReaderCase{"Largest32Bit", " 2 2147483647 ", {2, 2147483647}, ReadError::EndedEarly},
        ReaderCase{"LeadingZeros", " 2 0000000000003 ", {2, 3}, ReadError::EndedEarly},
        ReaderCase{"TooLargeFor32Bits", " 2 2147483648 ", {2}, ReadError::TooLarge},
        ReaderCase{"TooLargeAtTheEnd", " 2 2147483648", {2}, ReadError::TooLarge},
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

// The fast path must agree with the careful one on every stream, however it is cut.
TEST_F(PrimeListFile, FastReaderAgreesWithTheCarefulOne) {
    std::mt19937 random(20261220);
    const std::string alphabet[] = {
        " ",  "\r\n",       ",",          "\n",          "+",
        "-",  "0",          "7",          "x",           std::string(1, '\0'),
        "\t", "2147483647", "2147483648", "99999999999", "13"};
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        int previous = 1;
        const std::size_t parts = 1 + pick(40);
        for (std::size_t i = 0; i < parts; ++i) {
            if (pick(3) != 0) { // mostly well-formed ascending lines, so that reading goes on
                previous += 1 + static_cast<int>(pick(5000));
                bytes += primeLine(previous);
                bytes += pick(2) ? "\r\n" : "\n";
            } else {
                bytes += alphabet[pick(std::size(alphabet))];
            }
        }
        writeFile(bytes);
        const std::size_t chunk = 1 + pick(24);
        PrimeReader fast(chunk), careful(chunk);
        ASSERT_TRUE(fast.open());
        ASSERT_TRUE(careful.open());
        ASSERT_EQ(readAll(fast), readAll(careful, true)) << "chunk " << chunk << ": " << bytes;
        ASSERT_EQ(fast.failure().error, careful.failure().error) << bytes;
    }
}

// The words that end up in the summary message's third line.
TEST(ReadFailureWords, SayWhatIsWrongWithTheFile) {
    const std::pair<ReadError, const char*> words[] = {
        {ReadError::EndedEarly, "it ends before a large enough divisor"},
        {ReadError::NotANumber, "it holds something other than numbers"},
        {ReadError::TooLarge, "it holds a number too large for 32 bits"},
        {ReadError::NotAscending, "its numbers are not in ascending order"},
        {ReadError::TooLong, "no usable divisor in its first 64 MiB"},
    };
    for (const auto& [error, text] : words) {
        EXPECT_EQ(describe(ReadFailure{error, 0}), text);
    }
    EXPECT_EQ(describe(ReadFailure{ReadError::Read, EIO}), "Input/output error");
    EXPECT_EQ(describe(WriteResult{WriteResult::Failed::Foreign, 0}),
              "it was deleted or changed by another program");
}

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
    EXPECT_EQ(describe(reader.failure()), "no usable divisor in its first 64 MiB");
}

// A small first read, then about the rest of what the longest pass so far needed, in one go.
TEST_F(PrimeListFile, ReadsAboutThePrefixItNeeds) {
    const std::string bytes = primeFileBytes(100000);
    writeFile(bytes);
    PrimeReader reader;
    auto readUpTo = [&](std::int32_t last) {
        EXPECT_TRUE(reader.open());
        std::int32_t n = 0;
        while (n < last && reader.next(n)) {}
        reader.close();
    };
    readUpTo(2);
    EXPECT_EQ(reader.bytesRead(), PrimeReader::defaultFirstChunk);
    EXPECT_EQ(reader.reads(), 1);

    readUpTo(10007); // the first pass this long reads in doubling chunks
    const std::size_t needed = bytes.find(" 10007 \r\n") + 7;
    EXPECT_GE(reader.bytesRead(), needed);
    EXPECT_LT(reader.bytesRead(), 2 * needed);

    readUpTo(10007); // the next needs two reads: the first chunk and the rest
    EXPECT_EQ(reader.reads(), 2);
    EXPECT_LE(reader.bytesRead(), needed + PrimeReader::hintSlack);
    readUpTo(3); // a composite caught early still reads only the first chunk
    EXPECT_EQ(reader.reads(), 1);
}

} // namespace
} // namespace talvenor::testing
