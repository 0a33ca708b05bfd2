#include "search/prime_reader.h"
#include "tests/common/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using PrimeReaderFile = InTempDir;

struct ReaderCase {
    std::string name;
    std::string bytes;
    std::vector<std::int32_t> numbers; // read before the failure
    ReadError error;
};

void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

// Every number the reader gives: as the search reads them (whole lines sixteen bytes at a
// time where it can), or byte by byte.
std::vector<std::int32_t> readAll(PrimeReader& reader, bool carefully = false) {
    std::vector<std::int32_t> numbers;
    if (carefully) {
        for (std::int32_t n; reader.nextCarefully(n);) {
            numbers.push_back(n);
        }
        return numbers;
    }
    EXPECT_FALSE(reader.readUntil([&](std::int32_t n) {
        numbers.push_back(n);
        return false;
    }));
    return numbers;
}

class Reader : public InTempDir, public ::testing::WithParamInterface<ReaderCase> {};

// Every row at several first-chunk sizes, so that a chunk edge falls at every byte of the
// short rows: inside a number, on a sign, right after one.
TEST_P(Reader, ReadsNumbersUntilTheFirstFailure) {
    const ReaderCase& c = GetParam();
    writeFile(c.bytes);
    for (std::size_t chunk : {1, 2, 3, 5, 7, 512}) {
        SCOPED_TRACE(::testing::Message() << "chunk " << chunk);
        PrimeReader reader(chunk);
        ASSERT_TRUE(reader.open());
        EXPECT_EQ(readAll(reader), c.numbers);
        EXPECT_EQ(reader.failure().error, c.error);
        std::int32_t n;
        EXPECT_FALSE(reader.next(n)) << "a failed reader must stay failed";
        EXPECT_FALSE(reader.readUntil([](std::int32_t) { return true; }));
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
        ReaderCase{
            "FirstLinesAlone", " 2\r\n 3\r\n 5\r\n 7 \r\n", {2, 3, 5, 7}, ReadError::EndedEarly},
        ReaderCase{"FirstLinesCutInTheLineOfSeven",
                   " 2\r\n 3\r\n 5\r\n 7 \r",
                   {2, 3, 5, 7},
                   ReadError::EndedEarly},
        ReaderCase{"FirstLinesThenALetter",
                   " 2\r\n 3\r\n 5\r\n 7 \rx",
                   {2, 3, 5, 7},
                   ReadError::NotANumber},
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
    [](const auto& info) { return info.param.name; });

// Each byte just outside '0'..'9' in each place of a four- and of a five-character number:
// the fast path's digit test must turn every one of them away, as the careful one does.
std::vector<ReaderCase> nearDigitCases() {
    std::vector<ReaderCase> cases;
    for (const char near : std::string_view("/:;<=>?")) {
        for (const std::string digits : {"1009", "10007"}) {
            for (std::size_t at = 0; at < digits.size(); ++at) {
                std::string number = digits;
                number[at] = near;
                char name[80];
                std::snprintf(name, sizeof name, "Byte%02X_At%zuOf%zu", unsigned(near), at,
                              digits.size());
                cases.push_back(
                    {name, " 2 " + number + " \r\n 100003 \r\n", {2}, ReadError::NotANumber});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(NearDigits, Reader, ::testing::ValuesIn(nearDigitCases()),
                         [](const auto& info) { return info.param.name; });

// The fast path must agree with the careful one on every stream, however it is cut.
TEST_F(PrimeReaderFile, FastReaderAgreesWithTheCarefulOne) {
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
        // Every byte value, each in some round, put anywhere: mostly inside a number.
        if (round % 3 != 0 && !bytes.empty()) {
            bytes[pick(bytes.size())] = static_cast<char>(round % 256);
        }
        writeFile(bytes);
        const std::size_t chunk = 1 + pick(24);
        PrimeReader careful(chunk);
        ASSERT_TRUE(careful.open());
        const std::vector<std::int32_t> expected = readAll(careful, true);
        PrimeReader fast(chunk);
        ASSERT_TRUE(fast.open());
        ASSERT_EQ(readAll(fast), expected) << "chunk " << chunk << ": " << bytes;
        ASSERT_EQ(fast.failure().error, careful.failure().error) << bytes;
    }
}

// Each byte of Prime.txt from `from` to `to`, set to every value in turn, must read as it does
// byte by byte.
void everyByteReadsAsTheCarefulReaderReadsIt(const std::string& bytes, std::size_t from,
                                             std::size_t to) {
    writeFile(bytes);
    // Changed in place: rewriting the whole file each time is slow on some file systems.
    const int fd = ::open("Prime.txt", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (std::size_t at = from; at <= to; ++at) {
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(at)), 1);
            PrimeReader careful;
            ASSERT_TRUE(careful.open());
            const std::vector<std::int32_t> expected = readAll(careful, true);
            PrimeReader fast;
            ASSERT_TRUE(fast.open());
            ASSERT_EQ(readAll(fast), expected) << "byte " << at << " = " << value;
            ASSERT_EQ(fast.failure().error, careful.failure().error)
                << "byte " << at << " = " << value;
        }
        ASSERT_EQ(::pwrite(fd, &bytes[at], 1, static_cast<off_t>(at)), 1);
    }
    ::close(fd);
}

// Prime lines of every length as the run writes them, read whole: any one byte of a line, the
// gap before it or the space after it, set to any value, must read as it does byte by byte.
TEST_F(PrimeReaderFile, WholeLinesReadAsTheCarefulReaderReadsEveryByte) {
    for (int digits = 1; digits <= 10; ++digits) {
        SCOPED_TRACE(digits);
        // A run of lines of one length; the first is told apart from what comes before it.
        const auto first =
            digits == 1 ? 2 : static_cast<std::int32_t>(std::pow(10, digits - 1)) + 1;
        const int lines = digits == 1 ? 8 : 9;
        std::string bytes;
        std::vector<std::size_t> lineStarts;
        for (int i = 0; i < lines; ++i) {
            lineStarts.push_back(bytes.size());
            bytes += primeLine(first + (digits == 1 ? i : 2 * i)) + "\r\n";
        }
        // From the space before the second line's gap to the space after the fifth's digits.
        everyByteReadsAsTheCarefulReaderReadsIt(
            bytes, lineStarts[1] - 3, lineStarts[4] + 1 + static_cast<std::size_t>(digits));
    }
}

// The first lines, which every pass of a run reads, are known at a glance: any one byte of them
// or of the line after them, set to any value, must still read as it does byte by byte.
TEST_F(PrimeReaderFile, FirstLinesReadAsTheCarefulReaderReadsEveryByte) {
    const std::string bytes = " 2\r\n 3\r\n 5\r\n 7 \r\n 11 \r\n 13 \r\n";
    everyByteReadsAsTheCarefulReaderReadsIt(bytes, 0, 22);
    // And as the search reads them, first or not.
    writeFile(bytes);
    PrimeReader reader;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(reader.open());
        EXPECT_EQ(readAll(reader), (std::vector<std::int32_t>{2, 3, 5, 7, 11, 13}));
        EXPECT_EQ(reader.numbersRead(), 6u);
        EXPECT_EQ(reader.lastNumber(), 13);
        reader.close();
    }
}

// Wherever a read ends, inside a line, its gap or its digits, the lines on both sides of the
// edge read whole.
TEST_F(PrimeReaderFile, WholeLinesReadAcrossEveryReadEdge) {
    std::string bytes(seedBytes);
    std::vector<std::int32_t> expected = {2, 3, 5};
    for (std::int32_t start = 7; start < 100000000; start *= 10) {
        for (std::int32_t n = start; n < start + 14; n += 2) {
            bytes += primeLine(n) + "\r\n";
            expected.push_back(n);
        }
    }
    writeFile(bytes);
    for (std::size_t chunk = 1; chunk <= 96; ++chunk) {
        SCOPED_TRACE(::testing::Message() << "chunk " << chunk);
        PrimeReader reader(chunk);
        for (int pass = 0; pass < 2; ++pass) { // the second follows the first's read sizes
            ASSERT_TRUE(reader.open());
            EXPECT_EQ(readAll(reader), expected);
            EXPECT_EQ(reader.failure().error, ReadError::EndedEarly);
            EXPECT_EQ(reader.numbersRead(), expected.size());
            reader.close();
        }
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
        {ReadError::Changed, "it no longer holds the primes written into it"},
    };
    for (const auto& [error, text] : words) {
        EXPECT_EQ(describe(ReadFailure{error, 0}), text);
    }
    EXPECT_EQ(describe(ReadFailure{ReadError::Read, EIO}), "Input/output error");
}

TEST_F(PrimeReaderFile, ReaderReportsAMissingFile) {
    PrimeReader reader;
    EXPECT_FALSE(reader.open());
    EXPECT_EQ(reader.failure().error, ReadError::Open);
    EXPECT_EQ(describe(reader.failure()), "No such file or directory");
}

// The reader asks not to touch the access time, which only the file's owner may ask: for
// anyone else it must still read.
TEST_F(PrimeReaderFile, ReaderReadsAFileOfAnotherOwner) {
    if (::geteuid() != 0) {
        std::filesystem::create_symlink("/etc/passwd", "Prime.txt"); // root's
        PrimeReader reader;
        EXPECT_TRUE(reader.open()) << describe(reader.failure());
        return;
    }
    // As root, read as another user a file root owns.
    writeFile(" 2\r\n 3\r\n");
    std::filesystem::permissions(dir_, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        PrimeReader reader;
        std::int32_t n = 0;
        ::_exit(reader.open() && reader.next(n) && n == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PrimeReaderFile, ReaderReportsADirectory) {
    std::filesystem::create_directory("Prime.txt");
    PrimeReader reader;
    std::int32_t n;
    EXPECT_FALSE(reader.open() && reader.next(n));
    EXPECT_EQ(describe(reader.failure()), "Is a directory");
}

// None of these streams may keep the reader going.
TEST_F(PrimeReaderFile, ReaderEndsOnEndlessStreams) {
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

TEST_F(PrimeReaderFile, ReaderGivesUpOnAnEndlessRunOfSeparators) {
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
TEST_F(PrimeReaderFile, ReadsAboutThePrefixItNeeds) {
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
    readUpTo(10007); // and the hint is still the longest pass's, not the last one's
    EXPECT_EQ(reader.reads(), 2);
    EXPECT_LE(reader.bytesRead(), needed + PrimeReader::hintSlack);
}

// A prefix of a few first chunks is read in one go once a pass has needed it: a second read
// would cost more than the bytes.
TEST_F(PrimeReaderFile, ReadsASmallPrefixAtOnce) {
    const std::string bytes = primeFileBytes(3000);
    writeFile(bytes);
    const std::size_t needed = bytes.find(" 1009 \r\n") + 7;
    ASSERT_GT(needed, PrimeReader::defaultFirstChunk);
    ASSERT_LT(needed, PrimeReader::wholeHintChunks * PrimeReader::defaultFirstChunk);
    PrimeReader reader;
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_TRUE(reader.open());
        std::int32_t n = 0;
        while (n < 1009 && reader.next(n)) {}
        reader.close();
    }
    EXPECT_EQ(reader.reads(), 1);
    EXPECT_GE(reader.bytesRead(), needed);
    EXPECT_LE(reader.bytesRead(), needed + PrimeReader::hintSlack);
}

} // namespace
} // namespace talvenor::testing
