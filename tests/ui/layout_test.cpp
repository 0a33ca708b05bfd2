#include "layout.h"
#include "program_identity.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

namespace talvenor::layout {
namespace {

// The table as the window was drawn, written out once; everything else uses the layout's own.
struct Drawn {
    const char* name;
    Kind kind;
    const char* parent;
    QRect twips;
    std::string_view text;
};

const Drawn drawn[] = {
    {"lblInfo1", Kind::label, "Prime", {120, 120, 1095, 255}, "Reals tested:"},
    {"currentN", Kind::field, "Prime", {120, 360, 1815, 285}, ""},
    {"lblInfo2", Kind::label, "Prime", {2040, 120, 1095, 255}, "Primes found:"},
    {"totPrime", Kind::field, "Prime", {2040, 360, 1815, 285}, ""},
    {"frmMemory", Kind::frame, "Prime", {120, 840, 3735, 1095}, "Memory Status"},
    {"lblTotPhys", Kind::label, "frmMemory", {240, 360, 1095, 255}, "Total Physical:"},
    {"totPhys", Kind::field, "frmMemory", {240, 600, 1575, 285}, ""},
    {"lblAvPhys", Kind::label, "frmMemory", {2040, 360, 1455, 255}, "Available Physical:"},
    {"avPhys", Kind::field, "frmMemory", {2040, 600, 1455, 285}, ""},
    {"copyright", Kind::label, "Prime", {120, 2160, 1095, 495}, copyrightNotice},
    {"soptBtn", Kind::button, "Prime", {1200, 2160, 1455, 495}, "Stop !"},
    {"internet", Kind::label, "Prime", {2760, 2160, 1095, 495}, webAddress},
};

TEST(Layout, IsTheTableTheWindowWasDrawnWith) {
    EXPECT_EQ(clientWidth, 3990);
    EXPECT_EQ(clientHeight, 2775);
    ASSERT_EQ(std::size(placements), std::size(drawn));
    for (std::size_t i = 0; i < std::size(drawn); ++i) {
        const Drawn& d = drawn[i];
        const Placement& p = placements[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(p.name, d.name);
        EXPECT_EQ(p.kind, d.kind);
        EXPECT_EQ(p.parent, d.parent);
        EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), d.twips);
        EXPECT_EQ(p.text, d.text);
        EXPECT_EQ(placementOf(d.name), &p);
    }
    EXPECT_EQ(placementOf("nothing"), nullptr);
}

// Each label's text, wrapped where the label wraps, must fit its box at any font; a small
// font keeps the layout as drawn, a larger one only ever grows it.
TEST(Layout, FitsTheLabelsAtEveryFontSize) {
    const QFont original = QApplication::font();
    double previous = 0;
    for (int points : {6, 8, 9, 11, 14, 20, 28}) {
        SCOPED_TRACE(points);
        QFont font = original;
        font.setPointSize(points);
        const double scale = fitScale(font);
        EXPECT_GE(scale, 1.0);
        EXPECT_GE(scale, previous);
        previous = scale;
        for (const Placement& p : placements) {
            if (p.kind == Kind::label) {
                SCOPED_TRACE(std::string(p.name));
                const QString text = QString::fromUtf8(p.text.data(), qsizetype(p.text.size()));
                EXPECT_TRUE(textFits(font, text, scaledRect(p, scale).size()));
            }
        }
        if (points == 6) {
            EXPECT_EQ(scale, 1.0);
            EXPECT_EQ(clientSize(scale), QSize(266, 185));
        }
    }
}

// Whole pixels of the drawn twips at scale 1, and one factor for all of it when larger.
TEST(Layout, ScalesTwipsToWholePixels) {
    const struct {
        int twips;
        double scale;
        int pixels;
    } cases[] = {{120, 1, 8},  {1095, 1, 73},  {255, 1, 17}, {3990, 1, 266}, {2775, 1, 185},
                 {15, 1.5, 2}, {3990, 2, 532}, {7, 1, 0},    {8, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(scaled(c.twips, c.scale), c.pixels) << c.twips << " at " << c.scale;
    }
}

} // namespace
} // namespace talvenor::layout
