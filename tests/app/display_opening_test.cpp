/*
 * Checks what reaches standard error when the display fails to open, and what comes out once it is
 * open. Each case runs in the child process of a death test, because it ends the process. The
 * child starts holding output, prints a line, and then sends a message through Qt's logging; the
 * parent compares how the child ended and what it printed.
 */
#include "app/display_opening.h"

#include "app/display_loss.h"
#include "app/display_warnings.h"
#include "app/held_output.h"

#include <QtGlobal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

namespace talvenor {
namespace {

// For the child that ends by SIGABRT, which could otherwise leave a core file behind; the limit
// goes with that child.
void leaveNoCoreFile() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// Installed as main installs them.
void watchAsMainDoes(const char* platformOption) {
    holdOutput();
    keepDisplayWarnings();
    watchDisplayOpening(platformOption);
    // A probe for the holding: it must be missing when opening fails and come first once the
    // display is open.
    std::fputs("what Qt and the libraries printed while trying\n", stderr);
}

// While the display is being opened, what ends it is one line naming the display, status 1,
// and nothing of what was held.
struct NotOpenedRow {
    const char* name;
    const char* waylandDisplay;
    std::function<void()> qtDoes;
    const char* line;
};

// Both rows ask for the platform 'bogus', but only the fatal error's line names it; the broken
// connection's names the Wayland display.
const NotOpenedRow notOpenedRows[] = {
    {"fatal", nullptr,
     [] {
         qFatal("This application failed to start because no Qt platform plugin could be "
                "initialized.");
     },
     "talvenor: cannot open the display: the Qt platform 'bogus' cannot be started\n"},
    {"wayland_hung_up", "wl-hung",
     [] { qWarning("The Wayland connection broke. Did the Wayland compositor die?"); },
     "talvenor: cannot open the display: the Wayland display 'wl-hung' (WAYLAND_DISPLAY) cannot "
     "be reached\n"},
};

void PrintTo(const NotOpenedRow& row, std::ostream* out) {
    *out << row.name;
}

class DisplayNotOpenedAtStart : public ::testing::TestWithParam<NotOpenedRow> {};

TEST_P(DisplayNotOpenedAtStart, IsOneLineAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const NotOpenedRow& row = GetParam();
    // The variable is set inside the child, before the watch starts, so later tests keep their own
    // environment.
    EXPECT_EXIT(
        {
            if (row.waylandDisplay != nullptr) {
                ::setenv("WAYLAND_DISPLAY", row.waylandDisplay, 1);
            }
            watchAsMainDoes("bogus");
            row.qtDoes();
            std::_Exit(0); // not reached
        },
        ::testing::ExitedWithCode(1), ::testing::StrEq(row.line));
}

INSTANTIATE_TEST_SUITE_P(WhileOpening, DisplayNotOpenedAtStart, ::testing::ValuesIn(notOpenedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Once it is open, what was held comes out, and a fatal error is Qt's again.
TEST(DisplayOpened, ReleasesWhatWasHeldAndLeavesFatalErrorsToQt) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // SIGABRT is how qFatal itself ends a process; status 1 would mean that one of our handlers
    // had ended it.
    EXPECT_EXIT(
        {
            leaveNoCoreFile();
            watchAsMainDoes("bogus");
            displayOpened();
            endRunOnDisplayLoss();
            qFatal("a fatal error after the display opened");
        },
        ::testing::KilledBySignal(SIGABRT),
        ::testing::AllOf(::testing::StartsWith("what Qt and the libraries printed while trying\n"),
                         ::testing::HasSubstr("a fatal error after the display opened"),
                         ::testing::Not(::testing::HasSubstr("cannot open the display"))));
}

} // namespace
} // namespace talvenor
