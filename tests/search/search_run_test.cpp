#include "fake_window.h"
#include "run_summary.h"
#include "search_run.h"
#include "test_dir.h"

#include <gtest/gtest.h>

#include <climits>

namespace talvenor::testing {
namespace {

using SearchRun = InTempDir;

const std::string seeds = " 2\r\n 3\r\n 5\r\n";

std::vector<std::string> blockOf(const std::string& tested, const std::string& found) {
    return {"",
            "/*",
            "Computed with 'Talvenor'",
            std::string(copyrightNotice),
            "",
            "Tested " + tested + " numbers.",
            "Found " + found + " prime numbers.",
            "Elapsed time to compute: 0 seconds (0 hours).",
            "*/"};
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

    std::vector<std::string> expected;
    for (int p : sievePrimes(lastCandidate)) {
        expected.push_back(p <= 5 ? " " + std::to_string(p) : " " + std::to_string(p) + " ");
    }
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

// What is done to Prime.txt between two passes, and how the run must end.
struct Damage {
    const char* name;
    std::function<void()> act;
    std::string note;
    bool blockWritten;
};

void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.name;
}

class SearchRunDamage : public InTempDir, public ::testing::WithParamInterface<Damage> {};

TEST_P(SearchRunDamage, EndsEarlyWithWholeLinesAndSaysWhy) {
    const Damage& d = GetParam();
    constexpr int passesBefore = 20; // up to 45: 11 primes after the seeds
    FakeWindow window;
    window.onPump = [&](FakeWindow& w) {
        if (w.passes == passesBefore) {
            d.act();
        }
        ASSERT_LE(w.passes, passesBefore + 1) << "the search went on after the damage";
    };
    EXPECT_EQ(runSearch(window), 0);

    EXPECT_EQ(window.passes, passesBefore + 1);
    EXPECT_EQ(window.tested, std::to_string(passesBefore + 1));
    EXPECT_EQ(window.found, "11") << "the candidate without a verdict is not counted";
    EXPECT_EQ(window.messageText, "Found 11 prime numbers.\rElapsed time: 0 seconds.\r" + d.note);
    if (d.blockWritten) {
        const std::vector<std::string> lines = crlfLines(readFile());
        ASSERT_GE(lines.size(), 9u);
        const std::vector<std::string> tail(lines.end() - 9, lines.end());
        EXPECT_EQ(tail, blockOf("21", "11"));
    }
}

// Passes 21 and 22 test 47 (prime) and 49 (composite).
INSTANTIATE_TEST_SUITE_P(
    BetweenPasses, SearchRunDamage,
    ::testing::Values(
        Damage{"Removed", [] { std::filesystem::remove("Prime.txt"); },
               "Stopped early: Prime.txt could not be read (No such file or directory).", false},
        Damage{"ReplacedByADirectory",
               [] {
                   std::filesystem::remove("Prime.txt");
                   std::filesystem::create_directory("Prime.txt");
               },
               "Stopped early: Prime.txt could not be read (Is a directory).", false},
        Damage{"Garbage", [] { writeFile(" 2\r\n 3\r\nseven\r\n"); },
               "Stopped early: Prime.txt could not be read (it holds something other than "
               "numbers).",
               true},
        Damage{"TruncatedBeforeTheRoot", [] { writeFile(seeds); },
               "Stopped early: Prime.txt could not be read (it ends before a large enough "
               "divisor).",
               true},
        Damage{"PointedAtDevFull",
               [] {
                   std::filesystem::remove("Prime.txt");
                   std::filesystem::create_symlink("/dev/full", "Prime.txt");
               },
               "Stopped early: Prime.txt could not be read (it holds something other than "
               "numbers).",
               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchRun, ReadFailureLeavesTheFileAsItWas) {
    FakeWindow window;
    window.onPump = [](FakeWindow& w) {
        if (w.passes == 30) { // 67 needs a divisor of at least 8
            writeFile(seeds + " 7 \r\n");
        }
    };
    runSearch(window);
    // 67 got no verdict: nothing was appended for it, only the block.
    const std::vector<std::string> lines = crlfLines(readFile());
    ASSERT_EQ(lines.size(), 4u + 9u);
    EXPECT_EQ(lines[3], " 7 ");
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

TEST_F(SearchRun, StopsAfterTheLargestCandidate) {
    std::string bytes = seeds;
    for (int p : sievePrimes(46349)) {
        if (p > 5) {
            bytes += " " + std::to_string(p) + " \r\n";
        }
    }
    writeFile(bytes);
    FakeWindow window;
    window.stopFlag = false;
    RunState state;
    state.candidate = INT32_MAX - 6;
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
