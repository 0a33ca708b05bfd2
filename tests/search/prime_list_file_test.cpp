#include "prime_list_file.h"
#include "test_dir.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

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

TEST(WriteFailureWords, SayWhatIsWrongWithTheFile) {
    EXPECT_EQ(describe(WriteResult{WriteResult::Failed::Foreign, 0}),
              "it was deleted or changed by another program");
    EXPECT_EQ(describe(WriteResult{WriteResult::Failed::Write, ENOSPC}), "No space left on device");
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

} // namespace
} // namespace talvenor::testing
