/*
 * Keeps the window's geometry as one constant table in twips and turns it into pixels. fitScale
 * derives a scale from the font; scaledRect and clientSize apply it through the same rounding, so
 * controls and window grow together. fitScale tests the very rectangles scaledRect yields, so its
 * result holds after rounding too.
 */
#include "ui/layout.h"

#include "search/program_identity.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <algorithm>

namespace talvenor::layout {

const Placement placements[12] = {
    {"lblInfo1", "Reals tested:", Kind::label, 120, 120, 1095, 255, 1},
    {"currentN", {}, Kind::field, 120, 360, 1815, 285, 0},
    {"lblInfo2", "Primes found:", Kind::label, 2040, 120, 1095, 255, 1},
    {"totPrime", {}, Kind::field, 2040, 360, 1815, 285, 0},
    {"frmMemory", "Memory Status", Kind::group, 120, 840, 3735, 1095, 0},
    {"lblTotPhys", "Total Physical:", Kind::label, 240, 360, 1095, 255, 1},
    {"totPhys", {}, Kind::field, 240, 600, 1575, 285, 0},
    {"lblAvPhys", "Available Physical:", Kind::label, 2040, 360, 1455, 255, 1},
    {"avPhys", {}, Kind::field, 2040, 600, 1455, 285, 0},
    {"copyright", copyrightNotice, Kind::label, 120, 2160, 1095, 495, 2},
    {"soptBtn", "Stop !", Kind::button, 1200, 2160, 1455, 495, 0},
    {"internet", webAddress, Kind::label, 2760, 2160, 1095, 495, 2},
};

namespace {

QString textOf(const Placement& p) {
    return QString::fromUtf8(p.text.data(), qsizetype(p.text.size()));
}

} // namespace

const Placement* placementOf(std::string_view name) {
    const auto* found = std::find_if(std::begin(placements), std::end(placements),
                                     [name](const Placement& p) { return p.name == name; });
    return found == std::end(placements) ? nullptr : found;
}

// The only rounding comes last: 255 twips give 17 pixels at scale 1, and 21 (from 21.25) at 1.25.
int scaled(int twips, double scale) {
    return qRound(twips * scale / twipsPerPixel);
}

QRect scaledRect(const Placement& placement, double scale) {
    return {scaled(placement.left, scale), scaled(placement.top, scale),
            scaled(placement.width, scale), scaled(placement.height, scale)};
}

QSize clientSize(double scale) {
    return {scaled(clientWidth, scale), scaled(clientHeight, scale)};
}

bool textFits(const QFont& font, const QString& text, QSize box) {
    const QFontMetrics metrics(font);
    // The result can exceed the box: a word too long to wrap widens it, further lines lengthen it.
    const QRect needed =
        metrics.boundingRect(QRect(QPoint(0, 0), box), labelAlignment | Qt::TextWordWrap, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

double fitScale(const QFont& font) {
    // A first guess from the one-line labels: their text on one line, and one line's height.
    const QFontMetrics metrics(font);
    double scale = 1;
    for (const Placement& p : placements) {
        if (p.lines == 1) {
            scale = std::max(
                {scale, double(metrics.boundingRect(textOf(p)).width()) * twipsPerPixel / p.width,
                 double(metrics.height()) * twipsPerPixel / p.height});
        }
    }
    // Rounding to whole pixels may still cut a pixel off; grow until every label fits.
    const auto allFit = [&](double s) {
        return std::all_of(std::begin(placements), std::end(placements), [&](const Placement& p) {
            return p.kind != Kind::label || textFits(font, textOf(p), scaledRect(p, s).size());
        });
    };
    // This ends because the boxes grow while the font stays the same; a step widens a 1095 twip
    // label by about 1.1 pixels.
    while (!allFit(scale)) {
        scale += 1.0 / 64;
    }
    return scale;
}

} // namespace talvenor::layout
