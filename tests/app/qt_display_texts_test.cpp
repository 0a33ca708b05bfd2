/*
 * Checks that the wordings by which a lost X11 or Wayland connection is told from other messages
 * are those Qt uses. One test feeds sample messages and logging categories to the matching
 * functions; the other searches the installed Qt libraries for the wordings themselves. The second
 * is needed because the samples alone would still pass if Qt changed its texts.
 */
#include "app/qt_display_texts.h"

#include <QLibraryInfo>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace talvenor {
namespace {

TEST(QtDisplayTexts, AreQtsOwnAndNothingElse) {
    struct Row {
        const char* message;
        LostDisplay lost;
    };
    // The last row differs from the wording searched for below only in its small first letter, so
    // matching has to heed case.
    for (const Row& row : {
             Row{"The X11 connection broke (error 1). Did the X11 server die?", LostDisplay::X11},
             Row{"The X11 connection broke: I/O error (code 1)", LostDisplay::X11},
             Row{"The Wayland connection broke. Did the Wayland compositor die?",
                 LostDisplay::Wayland},
             Row{"The Wayland connection experienced a fatal error: Protocol error",
                 LostDisplay::Wayland},
             Row{"", LostDisplay::None},
             Row{"QStandardPaths: XDG_RUNTIME_DIR not set", LostDisplay::None},
             Row{"could not connect to display :987", LostDisplay::None},
             Row{"the X11 connection broke", LostDisplay::None},
         }) {
        // Both functions must agree: a message says the display is lost exactly when it names
        // which one.
        EXPECT_EQ(lostDisplayIn(row.message), row.lost) << row.message;
        EXPECT_EQ(saysDisplayLost(row.message), row.lost != LostDisplay::None) << row.message;
    }
    EXPECT_TRUE(carriesDisplayLoss("default"));
    EXPECT_TRUE(carriesDisplayLoss("qt.qpa.xcb"));
    EXPECT_TRUE(carriesDisplayLoss("qt.qpa.wayland"));
    EXPECT_FALSE(carriesDisplayLoss("qt.widgets.painting"));
}

// The texts the program waits for are in the Qt it runs with: a Qt that words them otherwise
// fails here, not in a user's lost run.
TEST(QtDisplayTexts, AreInTheInstalledPlugins) {
    struct Row {
        const char* library;
        const char* text;
    };
    const std::string libraries =
        QLibraryInfo::path(QLibraryInfo::LibrariesPath).toStdString() + "/";
    int found = 0;
    for (const Row& row :
         {Row{"libQt6XcbQpa.so.6", "The X11 connection broke"},
          Row{"libQt6WaylandClient.so.6", "The Wayland connection broke"},
          Row{"libQt6WaylandClient.so.6", "The Wayland connection experienced a fatal error"}}) {
        std::ifstream in(libraries + row.library, std::ios::binary);
        if (!in) {
            continue; // that platform is not installed
        }
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        EXPECT_NE(bytes.find(row.text), std::string::npos) << row.text << " in " << row.library;
        // The added full stop shows that text after the wording does not hinder the match.
        EXPECT_TRUE(saysDisplayLost(std::string(row.text) + ".")) << row.text;
        ++found;
    }
    // This counts rows, not libraries: Wayland alone gives 2. Zero means nothing was compared, so
    // the test is skipped rather than passed.
    if (found == 0) {
        GTEST_SKIP() << "neither Qt's X11 nor its Wayland plugin library is in " << libraries;
    }
}

} // namespace
} // namespace talvenor
