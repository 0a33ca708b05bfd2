#include "tests/ui/window_driver.h"
#include "ui/layout.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace talvenor::testing {
namespace {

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
