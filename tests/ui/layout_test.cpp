#include "layout.h"
#include "main_window.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace talvenor::testing {
namespace {

// The window at a font size: the application's font for as long as it lives.
class AtFontSize {
public:
    explicit AtFontSize(int points) : original_(QApplication::font()) {
        QFont font = original_;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~AtFontSize() { QApplication::setFont(original_); }
    AtFontSize(const AtFontSize&) = delete;
    AtFontSize& operator=(const AtFontSize&) = delete;

private:
    QFont original_;
};

const int fontSizes[] = {6, 8, 9, 11, 14, 20, 28};

// The controls the user sees, each in the window or in the memory group box.
QList<QWidget*> controls(const MainWindow& w) {
    QList<QWidget*> all;
    for (QWidget* child : w.findChildren<QWidget*>()) {
        if (!child->objectName().isEmpty() && !child->isWindow() &&
            (child->parentWidget() == &w ||
             child->parentWidget()->objectName() == QLatin1String("frmMemory"))) {
            all.append(child);
        }
    }
    return all;
}

// Where a label's text is drawn, in its parent's coordinates.
QRect textArea(const QLabel* label) {
    const QRect box = label->contentsRect();
    const QRect needed =
        QFontMetrics(label->font())
            .boundingRect(box, layout::labelAlignment | Qt::TextWordWrap, label->text());
    return needed.translated(label->pos());
}

// Every control within its parent; no field, button or group box over another; and no label's
// text under another control. (The boxes of the labels, as drawn, reach 15 twips into the
// field below them, and copyright's into the Stop button; their text does not.)
TEST(Layout, EveryControlInsideItsParentAndNothingCovered) {
    for (const int points : fontSizes) {
        SCOPED_TRACE(points);
        const AtFontSize font(points);
        const MainWindow w;
        const QList<QWidget*> all = controls(w);
        ASSERT_EQ(all.size(), 12);
        for (const QWidget* c : all) {
            SCOPED_TRACE(c->objectName().toStdString());
            EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry())) << "outside";
            const auto* label = qobject_cast<const QLabel*>(c);
            for (const QWidget* other : all) {
                if (other == c || other->parentWidget() != c->parentWidget() ||
                    (!label && qobject_cast<const QLabel*>(other))) {
                    continue;
                }
                const QRect mine = label ? textArea(label) : c->geometry();
                EXPECT_FALSE(mine.intersects(other->geometry()))
                    << "under " << other->objectName().toStdString();
            }
        }
    }
}

// Each label's text, wrapped at words as the label wraps it, fits its box at every font size;
// a small font keeps the layout as drawn, a larger one only ever grows it.
TEST(Layout, EveryLabelsTextFitsAtEveryFontSize) {
    double previous = 0;
    for (const int points : fontSizes) {
        SCOPED_TRACE(points);
        const AtFontSize font(points);
        const MainWindow w;
        EXPECT_GE(w.layoutScale(), 1.0);
        EXPECT_GE(w.layoutScale(), previous);
        previous = w.layoutScale();
        const QList<QLabel*> labels = w.findChildren<QLabel*>();
        EXPECT_EQ(labels.size(), 6);
        for (const QLabel* label : labels) {
            SCOPED_TRACE(label->objectName().toStdString());
            const QRect box = label->contentsRect();
            const QRect needed =
                QFontMetrics(label->font())
                    .boundingRect(box, layout::labelAlignment | Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.width(), box.width());
            EXPECT_LE(needed.height(), box.height());
        }
    }
}

// At a font small enough for the window as it was drawn, its twips are whole pixels at 96
// dots per inch: a few controls, straight from the drawing.
TEST(Layout, IsTheDrawingInPixelsAtASmallFont) {
    const AtFontSize font(6);
    const MainWindow w;
    ASSERT_EQ(w.layoutScale(), 1.0);
    EXPECT_EQ(w.size(), QSize(266, 185)); // 3990 by 2775 twips
    const struct {
        const char* name;
        QRect pixels;
    } drawn[] = {
        {"currentN", {8, 24, 121, 19}},   // 120, 360, 1815, 285
        {"frmMemory", {8, 56, 249, 73}},  // 120, 840, 3735, 1095
        {"avPhys", {136, 40, 97, 19}},    // 2040, 600, 1455, 285, in the group box
        {"soptBtn", {80, 144, 97, 33}},   // 1200, 2160, 1455, 495
        {"internet", {184, 144, 73, 33}}, // 2760, 2160, 1095, 495
    };
    for (const auto& d : drawn) {
        SCOPED_TRACE(d.name);
        const QWidget* c = w.findChild<QWidget*>(QLatin1String(d.name));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->geometry(), d.pixels);
    }
}

// Whole pixels of twips at scale 1, and one factor for all of it when larger.
TEST(Layout, ScalesTwipsToWholePixels) {
    const struct {
        int twips;
        double scale;
        int pixels;
    } cases[] = {{120, 1, 8},  {1095, 1, 73},  {255, 1, 17}, {3990, 1, 266}, {2775, 1, 185},
                 {15, 1.5, 2}, {3990, 2, 532}, {7, 1, 0},    {8, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(layout::scaled(c.twips, c.scale), c.pixels) << c.twips << " at " << c.scale;
    }
}

} // namespace
} // namespace talvenor::testing
