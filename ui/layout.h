#pragma once

#include <QRect>
#include <QSize>
#include <QtCore/qnamespace.h>

#include <string_view>

class QFont;

namespace talvenor::layout {

// The window is drawn in twips; at 96 dots per inch one pixel is 15 of them.
inline constexpr int twipsPerPixel = 15;
inline constexpr int clientWidth = 3990;
inline constexpr int clientHeight = 2775;

enum class Kind { label, field, group, button };

struct Placement {
    std::string_view name;
    std::string_view text; // what a label, the group box or the button shows; empty for fields
    Kind kind;
    int left, top, width, height; // twips, relative to the parent's client area
    int lines;                    // text lines a label's box holds; 0 for the other controls
};

// Labels' text sits at their top left, as it is measured for the fit.
inline constexpr Qt::Alignment labelAlignment = Qt::AlignLeft | Qt::AlignTop;

extern const Placement placements[12];

// The placement of the control of that name; nullptr if there is none.
const Placement* placementOf(std::string_view name);

int scaled(int twips, double scale);
QRect scaledRect(const Placement& placement, double scale);
QSize clientSize(double scale);

// Whether text, wrapped at words as a label wraps it, fits a box of that size in that font.
bool textFits(const QFont& font, const QString& text, QSize box);

// How much the layout must grow so that every label's text fits its box in that font: 1 for
// a small font, more for a larger one, so that proportions stay as dialog units keep them.
double fitScale(const QFont& font);

} // namespace talvenor::layout
