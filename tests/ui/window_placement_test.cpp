#include "ui/window_placement.h"

#include <gtest/gtest.h>

namespace talvenor {
namespace {

// The corner of the window's frame, centred in twips: a half pixel rounds away from the
// middle, a screen beside another counts from its own corner, and a window larger than its
// screen overhangs both edges.
TEST(CentredTopLeft, HalvesTheRoomLeftInTwips) {
    struct Case {
        const char* what;
        QRect screen;
        QSize outer;
        QPoint topLeft;
    };
    const Case cases[] = {
        {"even room", QRect(0, 0, 1280, 1024), QSize(272, 214), QPoint(504, 405)},
        {"a half pixel", QRect(0, 0, 1280, 1024), QSize(272, 215), QPoint(504, 405)},
        {"second screen", QRect(1280, 0, 1920, 1080), QSize(272, 215), QPoint(2104, 433)},
        {"larger than the screen", QRect(0, 0, 200, 150), QSize(272, 215), QPoint(-36, -33)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(centredTopLeft(c.screen, c.outer), c.topLeft);
    }
}

} // namespace
} // namespace talvenor
