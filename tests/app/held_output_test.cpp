#include "app/held_output.h"

#include "tests/common/test_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>

namespace talvenor {
namespace {

void leaveNoCoreFile() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// As many lines as Qt 6.4 and its libraries printed while an X11 display was opened with
// QT_DEBUG_PLUGINS=1, numbered to tell a lost or repeated one.
constexpr int heldLines = 382;

std::string printHeldLines() {
    std::string all;
    for (int i = 1; i <= heldLines; ++i) {
        const std::string line = "line " + std::to_string(i) + " of what came before the display\n";
        std::fputs(line.c_str(), stderr);
        all += line;
    }
    return all;
}

TEST(HeldOutput, ComesOutWholeAndInOrderOnceReleased) {
    const talvenor::testing::StderrCapture captured;
    holdOutput();
    const std::string lines = printHeldLines();
    EXPECT_EQ(captured.text(), "") << "nothing before the display is open";
    releaseOutput();
    EXPECT_EQ(captured.text(), lines);
    std::fputs("and after\n", stderr);
    EXPECT_EQ(captured.text(), "and after\n") << "as it comes, once released";
}

TEST(HeldOutput, IsGoneOnceDropped) {
    const talvenor::testing::StderrCapture captured;
    holdOutput();
    printHeldLines();
    dropOutput();
    std::fputs("the one line\n", stderr);
    EXPECT_EQ(captured.text(), "the one line\n");
}

// A crash before the display is open prints what was held, then goes on as it would: the
// process ends by the same signal.
struct CrashRow {
    const char* name;
    int signal;
    std::function<void()> crash;
};

void writeToNoAccessPage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
}

const CrashRow crashRows[] = {
    {"fault", SIGSEGV, writeToNoAccessPage},
    {"abort", SIGABRT, [] { std::abort(); }},
    {"raised", SIGBUS, [] { ::raise(SIGBUS); }},
};

void PrintTo(const CrashRow& row, std::ostream* out) {
    *out << row.name;
}

class HeldOutputCrash : public ::testing::TestWithParam<CrashRow> {};

TEST_P(HeldOutputCrash, PrintsWhatWasHeldFirst) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const CrashRow& row = GetParam();
    std::string lines;
    for (int i = 1; i <= heldLines; ++i) {
        lines += "line " + std::to_string(i) + " of what came before the display\n";
    }
    EXPECT_EXIT(
        {
            leaveNoCoreFile();
            holdOutput();
            printHeldLines();
            row.crash();
            std::_Exit(0); // not reached
        },
        ::testing::KilledBySignal(row.signal), ::testing::StrEq(lines));
}

INSTANTIATE_TEST_SUITE_P(Crashes, HeldOutputCrash, ::testing::ValuesIn(crashRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace talvenor
