#include "search/prime_file_seed.h"
#include "search/prime_list_file.h"
#include "search/unique_fd.h"
#include "tests/common/test_dir.h"
#include "tests/search/file_damage.h"
#include "testsupport/claimed_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using PrimeListFile = InTempDir;

// The bytes themselves, here only: the other tests take them from the format header.
const std::string seeds = " 2\r\n 3\r\n 5\r\n";

// The names in the working directory, Prime.txt's temporary twin included.
std::vector<std::string> directoryNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PrimeListFile, AppendPrimeWritesOneSpacedLineAndKeepsTheFileItsOwn) {
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    EXPECT_EQ(file.size, 12);
    ASSERT_TRUE(appendPrime(7, file).ok());
    ASSERT_TRUE(appendPrime(INT32_MAX, file).ok());
    EXPECT_EQ(readFile(), seeds + " 7 \r\n 2147483647 \r\n");
    EXPECT_EQ(file.size, static_cast<FileLength>(readFile().size()));
    EXPECT_TRUE(isRunFile(file));
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"Prime.txt"});
}

// What stands at the name Prime.txt when a run starts.
struct Before {
    const char* name;
    std::function<void()> make;
};

void PrintTo(const Before& b, std::ostream* out) {
    *out << b.name;
}

class SeedOver : public InTempDir, public ::testing::WithParamInterface<Before> {};

const std::string notes = "notes that are not primes\r\n";
const std::string otherRun = seeds + " 7 \r\n 11 \r\n";

// A new file of the run's own every time: never written through a link, never another's.
TEST_P(SeedOver, MakesANewFileOfTheRunsOwn) {
    std::filesystem::create_directory("other");
    writeFile(notes, "notes.txt");
    writeFile(otherRun, "other/Prime.txt");
    GetParam().make();

    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    EXPECT_FALSE(std::filesystem::is_symlink("Prime.txt"));
    EXPECT_EQ(std::filesystem::hard_link_count("Prime.txt"), 1u);
    EXPECT_EQ(readFile(), seeds);
    EXPECT_TRUE(appendPrime(7, file).ok());
    EXPECT_EQ(readFile(), seeds + " 7 \r\n");
    EXPECT_EQ(readFile("notes.txt"), notes);
    EXPECT_EQ(readFile("other/Prime.txt"), otherRun);
    const std::vector<std::string> names = {"Prime.txt", "notes.txt", "other"};
    EXPECT_EQ(directoryNames(), names) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Names, SeedOver,
    ::testing::Values(
        Before{"Nothing", [] {}},
        Before{"AnOldRunsFile", [] { writeFile("old content much longer than the seeds\r\n"); }},
        Before{"SymlinkToAFile", [] { std::filesystem::create_symlink("notes.txt", "Prime.txt"); }},
        Before{"SymlinkToAnotherSearchsFile",
               [] { std::filesystem::create_symlink("other/Prime.txt", "Prime.txt"); }},
        Before{"HardLink", [] { std::filesystem::create_hard_link("notes.txt", "Prime.txt"); }},
        Before{"SymlinkToDevNull",
               [] { std::filesystem::create_symlink("/dev/null", "Prime.txt"); }},
        Before{"DanglingSymlink",
               [] { std::filesystem::create_symlink("missing.txt", "Prime.txt"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A new file is made as a plain create would make it, whatever the umask.
TEST_F(PrimeListFile, SeedFileHasTheModeOfAPlainCreate) {
    for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove("Prime.txt");
        const mode_t saved = ::umask(mask);
        RunFile file;
        const SeedResult seeded = seedPrimeFile(file);
        ::umask(saved);
        ASSERT_TRUE(seeded.ok());
        struct stat st = {};
        ASSERT_EQ(::stat("Prime.txt", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
}

// A seeding that fails leaves what was there and no temporary file.
TEST_F(PrimeListFile, SeedFailureNamesTheReasonAndLeavesNothingBehind) {
    std::filesystem::create_directory("Prime.txt");
    RunFile file;
    SeedResult result = seedPrimeFile(file);
    EXPECT_EQ(seedError(result),
              "Cannot create Prime.txt in " + dir_.string() + ": Is a directory");
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"Prime.txt"});
    std::filesystem::remove("Prime.txt");

    writeFile(otherRun);
    {
        FileSizeLimit limit(5);
        result = seedPrimeFile(file);
    }
    EXPECT_EQ(seedError(result), "Cannot write Prime.txt in " + dir_.string() + ": File too large");
    EXPECT_EQ(readFile(), otherRun);
    EXPECT_EQ(directoryNames(), std::vector<std::string>{"Prime.txt"});
    EXPECT_FALSE(appendPrime(13, file).ok()) << "a failed seeding gives the run no file";
}

// Appends to Prime.txt as another program would, then puts its modification time back: what
// a coarse clock shows of an append made in the tick of the run's own last write.
void appendKeepingTheTime(std::string_view line) {
    struct stat before = {};
    ASSERT_EQ(::stat("Prime.txt", &before), 0);
    writeFile(readFile() + std::string(line));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, "Prime.txt", times, 0), 0);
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
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    ASSERT_TRUE(appendPrime(7, file).ok());
    ASSERT_TRUE(appendPrime(11, file).ok());
    ASSERT_TRUE(appendPrime(13, file).ok());
    waitPastLastChange();
    GetParam().act();
    const bool existed = std::filesystem::exists("Prime.txt");
    const bool regular = std::filesystem::is_regular_file("Prime.txt");
    const std::string before = regular ? readFile() : "";
    const RunFile runFile = file;

    EXPECT_FALSE(isRunFile(file));
    EXPECT_EQ(appendPrime(17, file).failed, WriteResult::Failed::Foreign);
    const std::string lines[] = {"/*", "*/"};
    EXPECT_EQ(appendLines(lines, std::size(lines), file).failed, WriteResult::Failed::Foreign);
    EXPECT_EQ(file, runFile);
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
        Foreign{"DivisorEditedInPlace", [] { editInPlace(" 7 ", " 9 "); }},
        Foreign{"RewrittenWithTheSameBytes", [] { writeFile(readFile()); }},
        Foreign{"AppendedToThenCutBack",
                [] {
                    const std::string bytes = readFile();
                    writeFile(bytes + " 17 \r\n");
                    std::filesystem::resize_file("Prime.txt", bytes.size());
                }},
        // Within the same tick of the file system's clock: the length tells, the time does not.
        Foreign{"AppendedToWithinTheSameTick", [] { appendKeepingTheTime(" 17 \r\n"); }},
        Foreign{"ReplacedByACopy",
                [] {
                    std::filesystem::copy_file("Prime.txt", "copy");
                    std::filesystem::rename("copy", "Prime.txt");
                }},
        Foreign{"ReplacedByASymlinkToDevNull",
                [] {
                    std::filesystem::remove("Prime.txt");
                    std::filesystem::create_symlink("/dev/null", "Prime.txt");
                }},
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

// What leaves the bytes alone leaves the file the run's own: its mode, another name for it.
TEST_F(PrimeListFile, ItsModeOrAHardLinkToItKeepItTheRunsOwn) {
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    ASSERT_TRUE(appendPrime(7, file).ok());
    waitPastLastChange();
    std::filesystem::permissions("Prime.txt", std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write);
    std::filesystem::create_hard_link("Prime.txt", "backup.txt");
    EXPECT_TRUE(isRunFile(file));
    ASSERT_TRUE(appendPrime(11, file).ok());
    EXPECT_EQ(readFile(), seeds + " 7 \r\n 11 \r\n");
}

// A disk that fills in the middle of the data must not leave part of it behind: a prime line
// is whole or absent, and so is the block, at every byte where the disk may fill.
TEST_F(PrimeListFile, AppendThatRunsOutOfSpaceLeavesNoPartOfIt) {
    const std::string block[] = {"", "/*", "Computed with 'Talvenor'", "", "*/"};
    const std::size_t blockSize = 2 + 4 + 26 + 2 + 4;
    for (const bool isBlock : {false, true}) {
        const std::size_t size = isBlock ? blockSize : std::size_t{8}; // " 1009 \r\n"
        for (std::size_t room = 0; room < size; ++room) {
            SCOPED_TRACE(std::to_string(room) + (isBlock ? " bytes of the block" : " of the line"));
            RunFile file;
            ASSERT_TRUE(seedPrimeFile(file).ok());
            WriteResult result;
            {
                FileSizeLimit limit(12 + room);
                result =
                    isBlock ? appendLines(block, std::size(block), file) : appendPrime(1009, file);
            }
            EXPECT_EQ(result.failed, WriteResult::Failed::Write);
            EXPECT_EQ(describe(result), "File too large");
            EXPECT_EQ(readFile(), seeds);
            EXPECT_EQ(file.size, 12);
            EXPECT_TRUE(appendPrime(7, file).ok()) << "the cut-back file is still the run's";
        }
    }
}

// The kernel's signal for a file-size limit would kill the process in the middle of a
// line; with it ignored, the limit is a write failure like any other.
TEST_F(PrimeListFile, FileSizeLimitIsAWriteFailureWithTheSignalIgnored) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        RunFile file;
        if (!seedPrimeFile(file).ok() || !appendPrime(7, file).ok()) {
            ::_exit(2);
        }
        const rlimit limit{12 + 5 + 3, RLIM_INFINITY}; // " 10" of " 1009 \r\n" fits
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const WriteResult result = appendPrime(1009, file);
        ::_exit(result.failed == WriteResult::Failed::Write && result.errnum == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(), seeds + " 7 \r\n");
}

TEST_F(PrimeListFile, AppendToDevFullFails) {
    std::filesystem::create_symlink("/dev/full", "Prime.txt");
    RunFile file;
    ASSERT_TRUE(claimPrimeFile(file));
    const WriteResult result = appendPrime(7, file);
    EXPECT_EQ(result.failed, WriteResult::Failed::Write);
    EXPECT_EQ(describe(result), "No space left on device");
}

// A close that fails may have lost the line: it is cut back off and not counted.
TEST_F(PrimeListFile, FailedCloseCutsTheLineBackOff) {
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    detail::closeFile = [](int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    };
    const WriteResult result = appendPrime(7, file);
    detail::closeFile = ::close;
    EXPECT_EQ(result.failed, WriteResult::Failed::Close);
    EXPECT_EQ(describe(result), "Input/output error");
    EXPECT_EQ(readFile(), seeds);
    EXPECT_EQ(file.size, 12);
    EXPECT_TRUE(appendPrime(7, file).ok()) << "the run's file is still its own";
}

// An interrupted close has closed the descriptor on Linux, and the data is on its way to the
// disk as after any close: the line stays and is counted.
TEST_F(PrimeListFile, InterruptedCloseKeepsTheLine) {
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    detail::closeFile = [](int fd) {
        ::close(fd);
        errno = EINTR;
        return -1;
    };
    const WriteResult result = appendPrime(7, file);
    detail::closeFile = ::close;
    EXPECT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(readFile(), seeds + " 7 \r\n");
    EXPECT_TRUE(isRunFile(file));
    EXPECT_TRUE(appendPrime(11, file).ok());
}

TEST(WriteFailureWords, SayWhatIsWrongWithTheFile) {
    EXPECT_EQ(describe(WriteResult{WriteResult::Failed::Foreign, 0}),
              "it was deleted or changed by another program");
    EXPECT_EQ(describe(WriteResult{WriteResult::Failed::Write, ENOSPC}), "No space left on device");
}

} // namespace
} // namespace talvenor::testing
