/*
 * Checks how the program ends when its display cannot be opened or goes away: the sentence that
 * says why, the recognition of the platform plugins' messages, and the summary block a held run
 * still gets. Text functions are called in place; the cases that end the process run in death-test
 * children, whose exit status and stderr are matched. For a loss, the child calls watchDisplay()
 * and displayOpened(), holds a seeded run in an UnfinishedRun, then logs a plugin's message with
 * qWarning(). The parent afterwards reads the Prime.txt the child left in their common directory.
 */
#include "display_messages.h"
#include "display_watch.h"

#include "search_run.h"
#include "test_dir.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace talvenor {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The settings that choose a display and the explanation expected for them. A null pointer is a
// variable that is not set, an empty string one that is set to nothing; for DISPLAY both must give
// the same answer.
struct NotOpenedRow {
    const char* name;
    // Empty when no option was given. Otherwise it wins over qpaPlatform: with "xcb" here and
    // "wayland" there, only the X11 display is named.
    const char* platformOption;
    const char* qpaPlatform;
    const char* display;
    const char* waylandDisplay;
    // What follows the opening words that the test puts before every row's text.
    const char* says;
};

// With no platform named, each display variable that has a value is reported, X11 first. A named
// platform narrows the answer to its own variable, even when only the other one is set. What
// follows a colon, as in "xcb:nograb", is not part of the platform's name, and a list is answered
// in its own order: "wayland;xcb" puts Wayland first.
const NotOpenedRow notOpenedRows[] = {
    {"nothing_set", "", nullptr, nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    {"empty_display", "", nullptr, "", nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    {"x11_nowhere", "", nullptr, ":987", nullptr,
     "the X11 display ':987' (DISPLAY) cannot be reached"},
    {"wayland_nowhere", "", nullptr, nullptr, "wl-9",
     "the Wayland display 'wl-9' (WAYLAND_DISPLAY) cannot be reached"},
    {"both", "", nullptr, ":1", "wl-9",
     "the X11 display ':1' (DISPLAY) cannot be reached, and the Wayland display 'wl-9' "
     "(WAYLAND_DISPLAY) cannot be reached"},
    {"option_bogus", "bogus", nullptr, ":1", nullptr, "the Qt platform 'bogus' cannot be started"},
    {"option_over_environment", "xcb", "wayland", ":1", "wl-9",
     "the X11 display ':1' (DISPLAY) cannot be reached"},
    {"environment_wayland", "", "wayland", ":1", nullptr, "WAYLAND_DISPLAY is not set"},
    {"environment_xcb_unset", "", "xcb", nullptr, "wl-9", "DISPLAY is not set"},
    {"plugin_arguments", "xcb:nograb", nullptr, ":2", nullptr,
     "the X11 display ':2' (DISPLAY) cannot be reached"},
    {"list", "", "wayland;xcb", nullptr, nullptr,
     "WAYLAND_DISPLAY is not set, and DISPLAY is not set"},
};

void PrintTo(const NotOpenedRow& row, std::ostream* out) {
    *out << row.name;
}

class DisplayNotOpened : public ::testing::TestWithParam<NotOpenedRow> {};

TEST_P(DisplayNotOpened, NamesTheDisplayAskedFor) {
    const NotOpenedRow& row = GetParam();
    // The whole sentence is compared, so a clause about a display that was not asked for fails
    // too.
    EXPECT_EQ(
        displayNotOpened(row.platformOption, row.qpaPlatform, row.display, row.waylandDisplay),
        std::string("cannot open the display: ") + row.says);
}

INSTANTIATE_TEST_SUITE_P(Environments, DisplayNotOpened, ::testing::ValuesIn(notOpenedRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayLossTexts, AreQtsOwnAndNothingElse) {
    for (const char* lost : {"The X11 connection broke (error 1). Did the X11 server die?",
                             "The X11 connection broke: I/O error (code 1)",
                             "The Wayland connection broke. Did the Wayland compositor die?",
                             "The Wayland connection experienced a fatal error: Protocol error"}) {
        EXPECT_TRUE(saysDisplayLost(lost)) << lost;
    }
    // Near misses: failing to reach a display is not losing one, and the match heeds case, as the
    // last text differs from a real one only in its first letter.
    for (const char* other : {"", "QStandardPaths: XDG_RUNTIME_DIR not set",
                              "could not connect to display :987", "the X11 connection broke"}) {
        EXPECT_FALSE(saysDisplayLost(other)) << other;
    }
    // "default" is the category of a plain qWarning(), the one the death tests below log through.
    EXPECT_TRUE(carriesDisplayLoss("default"));
    EXPECT_TRUE(carriesDisplayLoss("qt.qpa.xcb"));
    EXPECT_TRUE(carriesDisplayLoss("qt.qpa.wayland"));
    EXPECT_FALSE(carriesDisplayLoss("qt.widgets.painting"));
}

// What the plugins say, under the rules users set to quiet Qt: the run still gets its block,
// one line on stderr says why, status 1; and Qt's words are printed only where the rules
// allow.
struct RulesRow {
    const char* name;
    const char* rules;
    // Setting filter rules makes Qt apply them again to categories it already knows, so rules set
    // after watchDisplay() could silence what it relies on. The loss must be noticed in either
    // order.
    bool rulesAfterWatching;
    // Whether an ordinary warning in the default category still reaches stderr. "platform_off"
    // expects it, since a rule for qt.qpa.* leaves that category alone.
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

// The directory fixture already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DisplayLost : public talvenor::testing::InTempDir,
                    public ::testing::WithParamInterface<RulesRow> {};

TEST_P(DisplayLost, EndsTheRunWhateverTheLoggingRules) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this directory
    const RulesRow& row = GetParam();
    for (const char* lost : {"The X11 connection broke (error 1). Did the X11 server die?",
                             "The Wayland connection broke. Did the Wayland compositor die?"}) {
        SCOPED_TRACE(lost);
        // Spelled out as a Matcher so that both branches of the conditional below have one type;
        // HasSubstr() and Not() return different ones.
        const ::testing::Matcher<const std::string&> shown = HasSubstr("an unrelated warning");
        EXPECT_EXIT(
            {
                if (!row.rulesAfterWatching) {
                    QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
                }
                watchDisplay("");
                displayOpened();
                if (row.rulesAfterWatching) {
                    QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
                }
                RunState state;
                if (!seedPrimeFile(state.file).ok()) {
                    // Dies by a signal, which ExitedWithCode(1) does not accept, so a failed setup
                    // cannot pass for the expected end.
                    std::abort();
                }
                const UnfinishedRun unfinished(state);
                qWarning("an unrelated warning");
                qWarning("%s", lost);
                std::abort(); // not reached
            },
            ::testing::ExitedWithCode(1),
            AllOf(HasSubstr("talvenor: the connection to the display was lost; the search "
                            "ended and its summary block was written to Prime.txt\n"),
                  row.warningsShown ? shown : ::testing::Matcher<const std::string&>(Not(shown))));
        const std::string file = talvenor::testing::readFile();
        EXPECT_THAT(file, HasSubstr("\r\nTested 0 numbers.\r\n"));
        EXPECT_THAT(file, ::testing::EndsWith("*/\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(LoggingRules, DisplayLost, ::testing::ValuesIn(rulesRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The line says how the block went.
TEST(SearchEndedWithoutWindow, SaysWhetherTheBlockWasWritten) {
    const std::string why = "the connection to the display was lost";
    // A default WriteResult stands for success. A failed one adds the system's text for its errno,
    // and no result at all leaves the reason as it was, with no word of a search.
    EXPECT_EQ(searchEndedWithoutWindow(why, WriteResult{}),
              why + "; the search ended and its summary block was written to Prime.txt");
    // Start and end are matched apart because the directory named between them depends on where
    // the test runs.
    EXPECT_THAT(searchEndedWithoutWindow(why, WriteResult{WriteResult::Failed::Write, ENOSPC}),
                AllOf(::testing::StartsWith(why + "; the search ended, and the summary block was "
                                                  "not written to Prime.txt in "),
                      ::testing::EndsWith(": No space left on device")));
    EXPECT_EQ(searchEndedWithoutWindow(why, std::nullopt), why);
}

// The run to end is the one held, while its guard is in scope, and only once.
class UnfinishedRunGuard : public talvenor::testing::InTempDir {};

TEST_F(UnfinishedRunGuard, HoldsItsRunForItsScopeOnly) {
    EXPECT_FALSE(UnfinishedRun::endWithoutWindow()) << "nothing held yet";
    RunState state;
    ASSERT_TRUE(seedPrimeFile(state.file).ok());
    {
        const UnfinishedRun holding(state);
        // The optional tells whether a run was held; the WriteResult inside tells whether its
        // block was written. The bare EXPECT_FALSE checks here look at the first only.
        const std::optional<WriteResult> block = UnfinishedRun::endWithoutWindow();
        ASSERT_TRUE(block);
        EXPECT_TRUE(block->ok());
        EXPECT_EQ(state.file.size, -1) << "the file is closed by its block";
        // Asked while the guard is still alive, so it is the first call, not the end of the scope,
        // that used up the run.
        EXPECT_FALSE(UnfinishedRun::endWithoutWindow()) << "only once";
    }
    EXPECT_FALSE(UnfinishedRun::endWithoutWindow()) << "nothing held after its scope";
}

TEST(DisplayNotOpenedAtStart, IsOneLineAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // displayOpened() is not called, so the fatal message counts as a failure to start. StrEq
    // takes in all of stderr: Qt's own sentence must not appear, and the status must be 1 instead
    // of the abort that qFatal() ends in by default.
    EXPECT_EXIT(
        {
            watchDisplay("bogus");
            qFatal("This application failed to start because no Qt platform plugin could be "
                   "initialized.");
        },
        ::testing::ExitedWithCode(1),
        ::testing::StrEq("talvenor: cannot open the display: the Qt platform 'bogus' cannot be "
                         "started\n"));
}

} // namespace
} // namespace talvenor
