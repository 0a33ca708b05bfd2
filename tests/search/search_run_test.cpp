#include "search/run_summary.h"
#include "search/search_run.h"
#include "search/unique_fd.h"
#include "tests/common/test_dir.h"
#include "tests/search/fake_window.h"
#include "tests/search/file_damage.h"
#include "testsupport/claimed_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace talvenor::testing {
namespace {

using SearchRun = InTempDir;

const std::string seeds(seedBytes);

// The block of a run that took less than a second.
std::vector<std::string> blockOf(const std::string& tested, const std::string& found) {
    return summaryBlockLines(tested, found, 0);
}

TEST_F(SearchRun, OnePassCallsTheWindowInOrder) {
    FakeWindow window;
    window.recordCalls = true;
    window.onPump = FakeWindow::stopAfter(1);
    EXPECT_EQ(runSearch(window), 0);
    const std::vector<std::string> expected = {
        "centreOnScreen",   "show",
        "showMemoryStatus", "clearStop",
        "stopRequested",    "showTestedCount 1",
        "showFoundCount 1", "setCaption Primes - 1 found.",
        "pumpEvents",       "stopRequested",
        "showMessage",
    };
    EXPECT_EQ(window.calls, expected);
}

TEST_F(SearchRun, OnePassLeavesThirteenLines) {
    writeFile("whatever the last run left\r\n");
    FakeWindow window;
    std::string whileShown;
    window.onPump = FakeWindow::stopAfter(1);
    window.onMessage = [&](FakeWindow&) { whileShown = readFile(); };
    runSearch(window);

    EXPECT_EQ(whileShown, seeds + " 7 \r\n");
    std::string expected = seeds + " 7 \r\n";
    for (const std::string& line : blockOf("1", "1")) {
        expected += line + "\r\n";
    }
    EXPECT_EQ(readFile(), expected);
    EXPECT_EQ(window.messageText, "Found 1 prime numbers.\rElapsed time: 0 seconds.");
}

TEST_F(SearchRun, ThreePassesCountNineAsComposite) {
    FakeWindow window;
    window.onPump = FakeWindow::stopAfter(3);
    runSearch(window);
    EXPECT_EQ(window.tested, "3");
    EXPECT_EQ(window.found, "2");
    EXPECT_EQ(window.caption, "Primes - 2 found.");
    const std::vector<std::string> lines = crlfLines(readFile());
    const std::vector<std::string> primes(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(primes, (std::vector<std::string>{" 2", " 3", " 5", " 7 ", " 11 "}));
}

TEST_F(SearchRun, FileHoldsExactlyThePrimesOfASieve) {
    constexpr int lastCandidate = 300001;
    FakeWindow window;
    window.onPump = FakeWindow::stopAfter((lastCandidate - 7) / 2 + 1);
    runSearch(window);

    std::vector<std::string> expected = primeFileLines(lastCandidate);
    const std::string found = std::to_string(expected.size() - 3);
    for (const std::string& line : blockOf(window.tested, found)) {
        expected.push_back(line);
    }
    std::vector<std::string> lines = crlfLines(readFile());
    lines[lines.size() - 2] = expected[expected.size() - 2]; // the elapsed time varies
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(window.found, found);
}

TEST_F(SearchRun, SeedingFailureEndsBeforeAnySearch) {
    std::filesystem::create_directory("Prime.txt");
    FakeWindow window;
    window.recordCalls = true;
    EXPECT_EQ(runSearch(window), 1);
    EXPECT_EQ(window.errors, 1);
    EXPECT_EQ(window.messageTitle, "Talvenor");
    EXPECT_EQ(window.errorText, "Cannot create Prime.txt in " + dir_.string() + ": Is a directory");
    EXPECT_EQ(window.messages, 0);
    EXPECT_EQ(window.passes, 0);
    EXPECT_EQ(window.calls.back(), "showError");
}

// What is done to Prime.txt after a pass, and how the run must end.
struct Damage {
    const char* name;
    int passesBefore;
    std::function<void()> act;
};

void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.name;
}

const std::string changed = "Stopped early: Prime.txt was deleted or changed by another program.";

class SearchRunDamage : public InTempDir, public ::testing::WithParamInterface<Damage> {};

TEST_P(SearchRunDamage, EndsEarlyWithoutWritingIntoAChangedFile) {
    const Damage& d = GetParam();
    FakeWindow window;
    std::string afterDamage;
    window.onPump = [&](FakeWindow& w) {
        if (w.passes == d.passesBefore) {
            waitPastLastChange();
            d.act();
            afterDamage = std::filesystem::is_regular_file("Prime.txt") ? readFile() : "";
        }
        if (w.passes > d.passesBefore + 1) {
            ADD_FAILURE() << "the search went on after the damage";
            w.stopFlag = true;
        }
    };
    RunEnd end;
    EXPECT_EQ(runSearch(window, &end), 1)
        << "the block cannot go into a file that is not the run's";
    ASSERT_TRUE(end.block());
    EXPECT_EQ(blockNotWritten(*end.block()), "the summary block was not written to Prime.txt in " +
                                                 dir_.string() +
                                                 ": it was deleted or changed by another program");

    const int lastTested = 5 + 2 * d.passesBefore;
    const std::string found = std::to_string(sievePrimes(lastTested).size() - 3);
    EXPECT_EQ(window.passes, d.passesBefore + 1);
    EXPECT_EQ(window.found, found) << "the candidate in hand is not counted";
    EXPECT_EQ(window.messageText,
              "Found " + found + " prime numbers.\rElapsed time: 0 seconds.\r" + changed);
    if (!std::filesystem::is_regular_file("Prime.txt")) {
        EXPECT_TRUE(afterDamage.empty());
        return;
    }
    EXPECT_EQ(readFile(), afterDamage) << "nothing goes into a file that is not the run's own";
}

// Prime.txt as the run would have written it up to upTo, with the first `from` made `to`.
void writeEdited(int upTo, std::string_view from, std::string_view to) {
    std::string bytes = primeFileBytes(upTo);
    bytes.replace(bytes.find(from), from.size(), to);
    writeFile(bytes);
}

// After pass 20 (45) the next candidate is 47, a prime; after pass 81 (167) it is 169 = 13².
INSTANTIATE_TEST_SUITE_P(
    BetweenPasses, SearchRunDamage,
    ::testing::Values(
        Damage{"Removed", 20, [] { std::filesystem::remove("Prime.txt"); }},
        Damage{"ReplacedByADirectory", 20,
               [] {
                   std::filesystem::remove("Prime.txt");
                   std::filesystem::create_directory("Prime.txt");
               }},
        Damage{"Garbage", 20, [] { writeFile(" 2\r\n 3\r\nseven\r\n"); }},
        Damage{"Emptied", 20, [] { writeFile(""); }},
        Damage{"TruncatedBeforeTheRoot", 20, [] { writeFile(seeds); }},
        Damage{"PointedAtDevFull", 20,
               [] {
                   std::filesystem::remove("Prime.txt");
                   std::filesystem::create_symlink("/dev/full", "Prime.txt");
               }},
        Damage{"LfLineEnds", 20,
               [] {
                   std::string lf = primeFileBytes(45);
                   std::erase(lf, '\r');
                   writeFile(lf);
               }},
        Damage{"SecondWritersLine", 20, [] { writeFile(primeFileBytes(45) + " 49 \r\n"); }},
        // Without 13, 169 looks prime: the append must refuse it.
        Damage{"PrimeCutOut", 81, [] { writeEdited(167, " 13 \r\n", ""); }},
        // The same length, but no longer as the run left it: no prime and no block goes in.
        Damage{"GarbledInPlace", 20, [] { writeEdited(45, " 7 ", " x "); }},
        Damage{"OutOfOrderInPlace", 20, [] { writeEdited(45, " 7 ", " 4 "); }},
        // With 9 in the place of 7, 49 looks prime: the append must refuse it.
        Damage{"DivisorEditedInPlace", 21, [] { editInPlace(" 7 ", " 9 "); }},
        // The same with the file's size and times put back: what is read must tell.
        Damage{"DivisorEditedWithTheTimesPutBack", 21,
               [] { editInPlaceKeepingTimes(" 7 ", " 9 "); }},
        Damage{"GarbledWithTheTimesPutBack", 20, [] { editInPlaceKeepingTimes(" 7 ", " x "); }},
        Damage{"OutOfOrderWithTheTimesPutBack", 20, [] { editInPlaceKeepingTimes(" 7 ", " 4 "); }},
        Damage{"ReplacedByACopy", 20,
               [] {
                   std::filesystem::copy_file("Prime.txt", "copy");
                   std::filesystem::rename("copy", "Prime.txt");
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// A same-length edit of a divisor with the file's size and times put back, so that only what
// the search reads can tell of it. The run goes on while no candidate reads the changed line,
// and ends before a verdict that read it is recorded: no composite goes in, nor the block.
struct Edit {
    const char* name;
    std::int32_t firstCandidate; // 7: a run of its own; else from a file of the primes before
    int passesBefore;            // the edit follows this pass
    const char* from;            // the first such text becomes `to`
    const char* to;
};

void PrintTo(const Edit& e, std::ostream* out) {
    *out << e.name;
}

class SearchRunEdit : public InTempDir, public ::testing::WithParamInterface<Edit> {};

// How many numbers the test of c reads from a file of the primes, and whether it is prime.
std::pair<std::size_t, bool> trueTest(const std::vector<int>& primes, std::int32_t c) {
    const long limit = std::lround(std::sqrt(static_cast<double>(c)));
    std::size_t i = 0;
    while (c % primes[i] != 0 && primes[i] < limit) {
        ++i;
    }
    return {i + 1, c % primes[i] != 0};
}

TEST_P(SearchRunEdit, EndsBeforeAVerdictReadsTheChangedDivisor) {
    const Edit& e = GetParam();
    const std::vector<int> primes = sievePrimes(47000);
    const int edited = std::stoi(e.from);
    const auto editedAt =
        static_cast<std::size_t>(std::find(primes.begin(), primes.end(), edited) - primes.begin());
    // The pass that first reads the changed line, and the primes found before it.
    int found = 0;
    int stopPass = 1;
    std::string appended; // after the edit
    for (;; ++stopPass) {
        const std::int32_t c = e.firstCandidate + 2 * (stopPass - 1);
        const auto [reads, prime] = trueTest(primes, c);
        if (stopPass > e.passesBefore && reads > editedAt) {
            break;
        }
        if (prime) {
            ++found;
            if (stopPass > e.passesBefore) {
                appended += primeLine(c) + "\r\n";
            }
        }
    }

    FakeWindow window;
    std::string afterEdit;
    window.onPump = [&](FakeWindow& w) {
        if (w.passes == e.passesBefore) {
            editInPlaceKeepingTimes(e.from, e.to);
            afterEdit = readFile();
        }
        if (w.passes > stopPass) {
            ADD_FAILURE() << "the search went on after a candidate read the changed line";
            w.stopFlag = true;
        }
    };
    if (e.firstCandidate == 7) {
        RunEnd end;
        EXPECT_EQ(runSearch(window, &end), 1)
            << "the block cannot go into a file that is not the run's";
        ASSERT_TRUE(end.block());
        EXPECT_EQ(blockNotWritten(*end.block()),
                  "the summary block was not written to Prime.txt in " + dir_.string() +
                      ": it was deleted or changed by another program");
    } else {
        writeFile(primeFileBytes(std::min(e.firstCandidate - 2, 47000)));
        RunState state;
        state.candidate = e.firstCandidate - 2;
        state.startTime = clockSeconds();
        window.stopFlag = false;
        ASSERT_TRUE(claimRunFile(state));
        searchLoop(window, state);
        EXPECT_EQ(state.reason, EndReason::FileChanged);
        EXPECT_EQ(endRun(window, state).failed, WriteResult::Failed::Foreign);
    }
    EXPECT_EQ(window.passes, stopPass);
    EXPECT_EQ(window.found, std::to_string(found)) << "the candidate in hand is not counted";
    EXPECT_EQ(readFile(), afterEdit + appended) << "only primes, and no block";
    EXPECT_EQ(window.messageText, "Found " + std::to_string(found) +
                                      " prime numbers.\rElapsed time: 0 seconds.\r" + changed);
}

INSTANTIATE_TEST_SUITE_P(
    TimesPutBack, SearchRunEdit,
    ::testing::Values(
        // 9 would be prime with 2, 4 and 5.
        Edit{"SeedThree", 7, 1, " 3\r", " 4\r"},
        // In the same tick as the run's own append of 7; 31 is the first to read it again.
        Edit{"SevenRightAfterItsAppend", 7, 1, " 7 ", " 9 "},
        Edit{"SevenBeforeFortyNine", 7, 21, " 7 ", " 9 "},
        Edit{"ThousandAndNineBeforeItsSquare", 1018061, 10, " 1009 ", " 1011 "},
        // No candidate reads 997 until the roots pass 991: the run goes on meanwhile.
        Edit{"BeyondTheRootsSoFar", 983001, 1, " 997 ", " 999 "},
        // The last divisor the last candidate reads, which it leaves prime either way.
        Edit{"LastDivisorOfTheLastCandidate", INT32_MAX - 4, 1, " 46349 ", " 46351 "},
        // Two lines changed by +d and -d, their sum kept: first read one, then both at once.
        Edit{"TwoKeepingTheirSum", 7, 20, " 11 \r\n 13 ", " 10 \r\n 14 "},
        Edit{"TwoKeepingTheirSumBothReadAtOnce", 7, 70, " 11 \r\n 13 ", " 10 \r\n 14 "},
        // Three lines changed by +d, -2d and +d, their sum and their sum weighted by place kept:
        // first read one; then all at once (209 = 11 * 19 would be prime without 11).
        Edit{"ThreeKeepingBothSums", 7, 3, " 5\r\n 7 \r\n 11 ", " 4\r\n 9 \r\n 10 "},
        Edit{"ThreeKeepingBothSumsAllReadAtOnce", 7, 100, " 5\r\n 7 \r\n 11 ", " 4\r\n 9 \r\n 10 "},
        Edit{"ThreeKeepingBothSumsAtAHundredAndOne", 12001, 1, " 101 \r\n 103 \r\n 107 ",
             " 100 \r\n 105 \r\n 106 "},
        Edit{"ThreeKeepingBothSumsAtTheLastDivisors", INT32_MAX - 40, 2,
             " 46327 \r\n 46337 \r\n 46349 ", " 46329 \r\n 46333 \r\n 46351 "},
        Edit{"TwoLinesSwapped", 7, 30, " 13 \r\n 17 ", " 17 \r\n 13 "},
        Edit{"TwoLinesSwappedRightAfterTheirAppend", 7, 7, " 13 \r\n 17 ", " 17 \r\n 13 "}),
    [](const auto& info) { return std::string(info.param.name); });

// The race of a file deleted between the divisor read and the append, step by step.
TEST_F(SearchRun, FileDeletedBetweenTheTestAndTheAppendIsNotRecreated) {
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    TrialState trial;
    PrimeReader reader;
    ReadFailure why;
    ASSERT_EQ(testCandidate(7, trial, reader, why), Verdict::Prime);
    std::filesystem::remove("Prime.txt");
    EXPECT_EQ(appendPrime(7, file).failed, WriteResult::Failed::Foreign);
    EXPECT_FALSE(std::filesystem::exists("Prime.txt"));
}

// The directory stays the run's until its block is written: a second search started while
// the summary is up must not reseed the file under it.
TEST_F(SearchRun, DirectoryIsLockedThroughTheSummary) {
    FakeWindow window;
    window.onPump = FakeWindow::stopAfter(3);
    bool lockedDuringTheBox = false;
    window.onMessage = [&](FakeWindow&) {
        DirectoryLock second;
        lockedDuringTheBox = second.acquire() == Holder::You;
    };
    runSearch(window);
    EXPECT_EQ(window.messages, 1);
    EXPECT_TRUE(lockedDuringTheBox);
    DirectoryLock after;
    EXPECT_EQ(after.acquire(), Holder::Nobody) << "and free once the run is over";
}

TEST_F(SearchRun, SecondSearchInTheDirectoryLeavesTheFileAlone) {
    writeFile(seeds + " 7 \r\n");
    DirectoryLock first;
    ASSERT_EQ(first.acquire(), Holder::Nobody);
    FakeWindow window;
    EXPECT_EQ(runSearch(window), 1);
    EXPECT_EQ(window.errors, 1);
    EXPECT_EQ(window.errorText,
              "Prime.txt in " + dir_.string() + " is in use by another search of yours.");
    EXPECT_EQ(window.passes, 0);
    EXPECT_EQ(readFile(), seeds + " 7 \r\n");
}

// A process that must end mid-run (its display is gone) still leaves the block, once, and
// the run's end says how it went.
TEST_F(SearchRun, RunEndedWithoutItsWindowStillGetsItsBlock) {
    for (const bool duringTheBox : {false, true}) {
        SCOPED_TRACE(duringTheBox);
        FakeWindow window;
        RunEnd end;
        std::string atEnd;
        auto endNow = [&](FakeWindow& w) {
            const std::optional<WriteResult> block = end.endWithoutWindow();
            ASSERT_TRUE(block);
            EXPECT_TRUE(block->ok());
            EXPECT_FALSE(end.endWithoutWindow()) << "only once";
            atEnd = readFile();
            w.stopFlag = true;
        };
        if (duringTheBox) {
            window.onPump = FakeWindow::stopAfter(3);
            window.onMessage = endNow;
        } else {
            window.onPump = [&](FakeWindow& w) {
                if (w.passes == 3) {
                    endNow(w);
                }
            };
        }
        EXPECT_FALSE(end.block()) << "no block before the run";
        EXPECT_EQ(runSearch(window, &end), 0);
        std::string expected = seeds + " 7 \r\n 11 \r\n";
        for (const std::string& line : blockOf("3", "2")) {
            expected += line + "\r\n";
        }
        EXPECT_EQ(atEnd, expected);
        EXPECT_EQ(readFile(), expected) << "no second block";
        EXPECT_FALSE(end.endWithoutWindow()) << "no run is under way after it";
        ASSERT_TRUE(end.block());
        EXPECT_TRUE(end.block()->ok()) << "the block written without the window stands";
    }
}

// Nothing is pending before the search starts, or when it cannot start.
TEST_F(SearchRun, RunThatCannotStartLeavesNothingToEnd) {
    std::filesystem::create_directory("Prime.txt");
    FakeWindow window;
    RunEnd end;
    EXPECT_EQ(runSearch(window, &end), 1);
    EXPECT_EQ(window.errors, 1);
    EXPECT_FALSE(end.endWithoutWindow());
    EXPECT_FALSE(end.block());
}

TEST_F(SearchRun, DiskFullWhileAppendingAPrimeLosesNothingAlreadyWritten) {
    FakeWindow window;
    std::string before;
    std::unique_ptr<FileSizeLimit> limit;
    window.onPump = [&](FakeWindow& w) {
        if (w.passes == 20) { // the next pass finds 47
            before = readFile();
            limit = std::make_unique<FileSizeLimit>(before.size() + 1);
        }
    };
    runSearch(window);
    limit.reset();

    EXPECT_EQ(readFile(), before) << "no partial line, no block on a full disk";
    EXPECT_EQ(window.found, "11");
    EXPECT_EQ(window.caption, "Primes - 11 found.");
    EXPECT_EQ(window.messageText, "Found 11 prime numbers.\rElapsed time: 0 seconds.\r"
                                  "Stopped early: Prime.txt could not be written (File too "
                                  "large).");
}

// Whatever keeps the block out of Prime.txt is handed to the caller to say, and is in the exit
// status; the search itself prints nothing.
struct BlockFailure {
    const char* name;
    std::function<void()> whileTheBoxIsUp;
    std::string_view why;
};

void PrintTo(const BlockFailure& f, std::ostream* out) {
    *out << f.name;
}

class SearchRunBlockFailure : public InTempDir,
                              public ::testing::WithParamInterface<BlockFailure> {};

TEST_P(SearchRunBlockFailure, IsHandedOnAndEndsWithStatusOne) {
    const BlockFailure& f = GetParam();
    FakeWindow window;
    window.onPump = FakeWindow::stopAfter(3);
    window.onMessage = [&](FakeWindow&) {
        waitPastLastChange();
        f.whileTheBoxIsUp();
    };
    rlimit unlimited{};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    int status;
    std::string said;
    RunEnd end;
    {
        const StderrCapture stderrLines;
        status = runSearch(window, &end);
        said = stderrLines.text();
    }
    detail::closeFile = ::close;
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "");
    ASSERT_TRUE(end.block());
    EXPECT_EQ(blockNotWritten(*end.block()), "the summary block was not written to Prime.txt in " +
                                                 dir_.string() + ": " + std::string(f.why));
    EXPECT_EQ(readFile().find("/*"), std::string::npos) << "no part of the block";
}

void touch() {
    ASSERT_EQ(::utimensat(AT_FDCWD, "Prime.txt", nullptr, 0), 0);
}

void removeFile() {
    std::filesystem::remove("Prime.txt");
}

// Room for five more bytes; the test puts the limit back.
void fillTheDisk() {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = readFile().size() + 5;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

int closeWithIoError(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}

// The test puts the real close back.
void failCloses() {
    detail::closeFile = closeWithIoError;
}

constexpr std::string_view changedWhy = "it was deleted or changed by another program";

INSTANTIATE_TEST_SUITE_P(WhileTheBoxIsUp, SearchRunBlockFailure,
                         ::testing::Values(BlockFailure{"Touched", touch, changedWhy},
                                           BlockFailure{"Removed", removeFile, changedWhy},
                                           BlockFailure{"DiskFull", fillTheDisk, "File too large"},
                                           BlockFailure{"CloseFails", failCloses,
                                                        "Input/output error"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that fills while the summary is up: the block does not fit, and none of it stays.
TEST_F(SearchRun, BlockThatDoesNotFitLeavesTheFileOnItsLastPrime) {
    for (const std::size_t room : {std::size_t{2}, std::size_t{5}, std::size_t{40}}) {
        SCOPED_TRACE(room);
        FakeWindow window;
        window.onPump = FakeWindow::stopAfter(3);
        std::unique_ptr<FileSizeLimit> limit;
        window.onMessage = [&](FakeWindow&) {
            limit = std::make_unique<FileSizeLimit>(readFile().size() + room);
        };
        runSearch(window);
        limit.reset();
        EXPECT_EQ(readFile(), seeds + " 7 \r\n 11 \r\n");
    }
}

// A file of the run's own that reads wrong (here one prepared without the primes that 49
// needs) is still the run's: the note says what is wrong, and the block goes in.
TEST_F(SearchRun, OwnFileThatReadsWrongStillGetsItsBlock) {
    writeFile(seeds);
    FakeWindow window;
    window.stopFlag = false;
    RunState state;
    state.candidate = 47;
    state.startTime = clockSeconds();
    ASSERT_TRUE(claimRunFile(state));
    searchLoop(window, state);
    EXPECT_EQ(state.reason, EndReason::ReadFailed);
    EXPECT_EQ(endNote(state), "Stopped early: Prime.txt could not be read (it ends before a "
                              "large enough divisor).");
    EXPECT_TRUE(endRun(window, state).ok());
    std::string expected = seeds;
    for (const std::string& line : blockOf("1", "0")) {
        expected += line + "\r\n";
    }
    EXPECT_EQ(readFile(), expected);
}

TEST_F(SearchRun, StopsAfterTheLargestCandidate) {
    const std::string bytes = primeFileBytes(46349);
    writeFile(bytes);
    FakeWindow window;
    window.stopFlag = false;
    RunState state;
    state.candidate = INT32_MAX - 6;
    ASSERT_TRUE(claimRunFile(state));
    searchLoop(window, state);

    EXPECT_EQ(state.reason, EndReason::CandidateLimit);
    EXPECT_EQ(state.candidate, INT32_MAX);
    EXPECT_EQ(state.testedCount, 3);
    // 2147483643 = 3 * 715827881 and 2147483645 = 5 * 429496729; 2147483647 is prime.
    EXPECT_EQ(state.foundCount, 1);
    EXPECT_EQ(readFile(), bytes + " 2147483647 \r\n");
    EXPECT_EQ(endNote(state), "Every candidate up to 2147483647 has been tested.");
}

} // namespace
} // namespace talvenor::testing
