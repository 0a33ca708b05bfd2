#include "app/end_signals.h"

#include "app/run_ending.h"
#include "search/prime_file_seed.h"
#include "search/search_run.h"
#include "tests/common/test_dir.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

namespace talvenor {
namespace {

using ::testing::HasSubstr;
using EndSignals = talvenor::testing::InTempDir;

// What main has once the window's thread runs its events: a run under way (seeded, no pass
// yet), when pending is set.
struct Program {
    int argc = 1;
    char name[32] = "end_signals_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    RunState state;
    RunEnd end;
    RunEnding ending{[this] { return end.endWithoutWindow(); }};

    explicit Program(bool pending) {
        if (pending && !seedPrimeFile(state.file).ok()) {
            std::abort();
        }
        if (pending) {
            end.hold(state);
        }
    }
};

[[noreturn]] void handleEvents() {
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

struct SignalRow {
    const char* name;
    int signal;
};

const SignalRow signalRows[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};

void PrintTo(const SignalRow& row, std::ostream* out) {
    *out << row.name;
}

class EndSignal : public EndSignals, public ::testing::WithParamInterface<SignalRow> {};

// Caught before the events are handled, as in a pass: the block is written there, one line
// names the signal, and the process ends by it.
TEST_P(EndSignal, WritesTheBlockThenEndsByIt) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this directory
    const SignalRow& row = GetParam();
    EXPECT_EXIT(
        {
            catchEndSignals();
            const Program program(true);
            handleEndSignals();
            ::raise(row.signal);
            handleEvents();
        },
        ::testing::KilledBySignal(row.signal),
        ::testing::StrEq(std::string("talvenor: ") + row.name +
                         " asked the program to end; the search ended and its summary block was "
                         "written to Prime.txt\n"));
    const std::string file = talvenor::testing::readFile();
    EXPECT_THAT(file, HasSubstr("\r\nTested 0 numbers.\r\n"));
    EXPECT_THAT(file, ::testing::EndsWith("*/\r\n"));
}

// With no block pending (before the search, after its block) it just ends the process.
TEST_P(EndSignal, WithNoBlockPendingJustEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const SignalRow& row = GetParam();
    EXPECT_EXIT(
        {
            catchEndSignals();
            const Program program(false);
            ::raise(row.signal); // before the events are handled here at all
            handleEndSignals();
            handleEvents();
        },
        ::testing::KilledBySignal(row.signal), ::testing::StrEq(""));
    EXPECT_FALSE(std::filesystem::exists("Prime.txt"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::ValuesIn(signalRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A second signal, before the window's thread came to the first, ends the process at once.
TEST_F(EndSignals, SecondOneEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            catchEndSignals();
            const Program program(true);
            handleEndSignals();
            ::raise(SIGTERM);
            ::raise(SIGINT);
            std::_Exit(0); // not reached
        },
        ::testing::KilledBySignal(SIGINT), ::testing::StrEq(""));
    EXPECT_EQ(talvenor::testing::readFile().find("/*"), std::string::npos) << "no block";
}

// nohup's SIGHUP, a background job's SIGINT: ignored before, ignored still.
TEST_F(EndSignals, OneIgnoredAtStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            catchEndSignals();
            const Program program(true);
            handleEndSignals();
            ::raise(SIGHUP);
            QCoreApplication::processEvents();
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(5), ::testing::StrEq(""));
}

// Past the application object, a signal ends the process as it comes.
TEST_F(EndSignals, AfterTheApplicationObjectEndAsTheyCome) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            catchEndSignals();
            {
                const Program program(false);
                handleEndSignals();
            }
            ::raise(SIGTERM);
            std::_Exit(0); // not reached
        },
        ::testing::KilledBySignal(SIGTERM), ::testing::StrEq(""));
}

TEST(EndedBySignal, SaysWhichAndHowTheBlockWent) {
    EXPECT_EQ(endedBySignal(SIGHUP, WriteResult{}),
              "SIGHUP asked the program to end; the search ended and its summary block was "
              "written to Prime.txt");
    EXPECT_THAT(endedBySignal(SIGINT, WriteResult{WriteResult::Failed::Write, ENOSPC}),
                ::testing::AllOf(::testing::StartsWith("SIGINT asked the program to end; the "
                                                       "search ended, and the summary block was "
                                                       "not written to Prime.txt in "),
                                 ::testing::EndsWith(": No space left on device")));
}

} // namespace
} // namespace talvenor
