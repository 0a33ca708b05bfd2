/*
 * Checks the wording of two messages, one for a display that cannot be opened and one for a search
 * that ended without its window. The platform option and the environment's values are passed as
 * plain arguments, so the rows neither change the environment nor need a display. Each row gives
 * the reason alone, and the test puts the common beginning before it.
 */
#include "app/display_messages.h"

#include "search/prime_list_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace talvenor {
namespace {

using ::testing::AllOf;

struct NotOpenedRow {
    const char* name;
    // Where both are given this one decides: "xcb" here with "wayland" below it gives only the X11
    // reason.
    const char* platformOption;
    const char* qpaPlatform;
    // An empty value counts as unset, as the first two rows show by expecting the same text.
    const char* display;
    const char* waylandDisplay;
    const char* says;
};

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
    // Compares the whole text, so a second reason that does not belong there fails the row.
    EXPECT_EQ(
        displayNotOpened(row.platformOption, row.qpaPlatform, row.display, row.waylandDisplay),
        std::string("cannot open the display: ") + row.says);
}

INSTANTIATE_TEST_SUITE_P(Environments, DisplayNotOpened, ::testing::ValuesIn(notOpenedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The line says how the block went.
TEST(SearchEndedWithoutWindow, SaysWhetherTheBlockWasWritten) {
    const std::string why = "the connection to the display was lost";
    EXPECT_EQ(searchEndedWithoutWindow(why, WriteResult{}),
              why + "; the search ended and its summary block was written to Prime.txt");
    // Only the two ends are compared; the last words are the C library's English text for ENOSPC.
    EXPECT_THAT(searchEndedWithoutWindow(why, WriteResult{WriteResult::Failed::Write, ENOSPC}),
                AllOf(::testing::StartsWith(why + "; the search ended, and the summary block was "
                                                  "not written to Prime.txt in "),
                      ::testing::EndsWith(": No space left on device")));
    // Without a result there is no block to speak of, and the reason comes back alone.
    EXPECT_EQ(searchEndedWithoutWindow(why, std::nullopt), why);
}

} // namespace
} // namespace talvenor
