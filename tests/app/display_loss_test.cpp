#include "app/display_loss.h"
#include "app/display_warnings.h"
#include "app/run_ending.h"

#include "search/prime_file_seed.h"
#include "search/search_run.h"
#include "tests/common/test_dir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QtGlobal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

namespace talvenor {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

using DisplayLossTest = talvenor::testing::InTempDir;

// A run under way, as the window's thread holds it: seeded, no pass yet.
struct HeldRun {
    RunState state;
    RunEnd end;
    RunEnding ending{[this] { return end.endWithoutWindow(); }};

    HeldRun() {
        if (!seedPrimeFile(state.file).ok()) {
            std::abort();
        }
        end.hold(state);
    }
};

// The window's thread's event loop.
struct Application {
    int argc = 1;
    char name[32] = "display_loss_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

void expectBlockWritten() {
    const std::string file = talvenor::testing::readFile();
    EXPECT_THAT(file, HasSubstr("\r\nTested 0 numbers.\r\n"));
    EXPECT_THAT(file, ::testing::EndsWith("*/\r\n"));
}

constexpr const char* blockWritten =
    "; the search ended and its summary block was written to Prime.txt\n";

// What Qt does under the run, on the window's thread: the run gets its block, one line says
// why, status 1.
struct EndingRow {
    const char* name;
    std::function<void()> qtDoes;
    const char* why;
};

const EndingRow endingRows[] = {
    {"x11_lost", [] { qWarning("The X11 connection broke (error 1). Did the X11 server die?"); },
     "the connection to the display was lost"},
    {"wayland_lost",
     [] { qWarning("The Wayland connection broke. Did the Wayland compositor die?"); },
     "the connection to the display was lost"},
    {"fatal", [] { qFatal("a fatal error of Qt's"); }, "Qt met a fatal error"},
    {"exit", [] { std::exit(7); }, "the program is ending in the middle of a search"},
};

void PrintTo(const EndingRow& row, std::ostream* out) {
    *out << row.name;
}

class DisplayLossEnding : public DisplayLossTest,
                          public ::testing::WithParamInterface<EndingRow> {};

TEST_P(DisplayLossEnding, WritesTheBlockAndSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this directory
    const EndingRow& row = GetParam();
    EXPECT_EXIT(
        {
            keepDisplayWarnings();
            endRunOnDisplayLoss();
            const HeldRun run;
            row.qtDoes();
            std::_Exit(0); // not reached
        },
        ::testing::ExitedWithCode(1),
        HasSubstr(std::string("talvenor: ") + row.why + blockWritten));
    expectBlockWritten();
}

INSTANTIATE_TEST_SUITE_P(QtEnds, DisplayLossEnding, ::testing::ValuesIn(endingRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Under the rules users set to quiet Qt, the word still ends the run; Qt's own words are
// printed only where the rules allow.
struct RulesRow {
    const char* name;
    const char* rules;
    bool rulesAfterWatching;
    bool warningsShown;
};

const RulesRow rulesRows[] = {
    {"none", "", false, true},
    {"all_warnings_off", "*.warning=false", false, false},
    {"all_warnings_off_later", "*.warning=false", true, false},
    {"default_off", "default.warning=false", false, false},
    {"platform_off", "qt.qpa.*=false", false, true},
    {"everything_off", "*=false", true, false},
};

void PrintTo(const RulesRow& row, std::ostream* out) {
    *out << row.name;
}

class DisplayLossRules : public DisplayLossTest, public ::testing::WithParamInterface<RulesRow> {};

TEST_P(DisplayLossRules, EndTheRunWhateverTheyQuiet) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const RulesRow& row = GetParam();
    const ::testing::Matcher<const std::string&> shown = HasSubstr("an unrelated warning");
    EXPECT_EXIT(
        {
            if (!row.rulesAfterWatching) {
                QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
            }
            keepDisplayWarnings();
            endRunOnDisplayLoss();
            if (row.rulesAfterWatching) {
                QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
            }
            const HeldRun run;
            qWarning("an unrelated warning");
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            std::_Exit(0); // not reached
        },
        ::testing::ExitedWithCode(1),
        AllOf(HasSubstr(std::string("talvenor: the connection to the display was lost") +
                        blockWritten),
              row.warningsShown ? shown : ::testing::Matcher<const std::string&>(Not(shown))));
    expectBlockWritten();
}

INSTANTIATE_TEST_SUITE_P(LoggingRules, DisplayLossRules, ::testing::ValuesIn(rulesRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Qt's thread that meets the broken connection ends the process as soon as it goes on (here
// with status 3, to tell it from ours): it waits for the window's thread, however late that
// comes to its events.
TEST_F(DisplayLossTest, OtherThreadWaitsForTheWindowsThread) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const bool runPending : {true, false}) {
        SCOPED_TRACE(runPending);
        std::filesystem::remove("Prime.txt");
        EXPECT_EXIT(
            {
                keepDisplayWarnings();
                const Application app;
                endRunOnDisplayLoss();
                std::optional<HeldRun> run;
                if (runPending) {
                    run.emplace();
                }
                std::thread qtThread([] {
                    qWarning("The Wayland connection broke. Did the Wayland compositor die?");
                    ::_exit(3);
                });
                // The window's thread in a long pass: well past what a short poll would give.
                std::this_thread::sleep_for(std::chrono::seconds(2));
                for (;;) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
            },
            ::testing::ExitedWithCode(runPending ? 1 : 3),
            HasSubstr(std::string("talvenor: the connection to the display was lost") +
                      (runPending ? blockWritten : "\n")));
        if (runPending) {
            expectBlockWritten();
        }
    }
}

// Without a run (none began, or its block is written) Qt ends the process as it would; a lost
// display is still said.
TEST_F(DisplayLossTest, WithoutARunLeavesTheEndToQt) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            keepDisplayWarnings();
            endRunOnDisplayLoss();
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            std::exit(4); // as Qt's X11 plugin does, with 1
        },
        ::testing::ExitedWithCode(4),
        AllOf(HasSubstr("talvenor: the connection to the display was lost\n"),
              Not(HasSubstr("search"))));
    EXPECT_FALSE(std::filesystem::exists("Prime.txt"));
    EXPECT_EXIT(
        {
            endRunOnDisplayLoss();
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), ::testing::StrEq(""))
        << "a plain exit says nothing";
}

} // namespace
} // namespace talvenor
