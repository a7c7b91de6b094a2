#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

namespace pennik {

// The status item's 18 × 18 mark: a window with a dot and an arrow bending
// down round its corner, drawn in one colour the way a template image is
// tinted by the menu bar.
class StatusMark {
  public:
    static constexpr int kSize = 18;

    // The outlines in the mark's own coordinates (origin top left, y down).
    static QPainterPath frame();  // stroked, 1.7 wide
    static QPainterPath dot();    // filled
    static QPainterPath arrow();  // stroked, 1.7 wide, round caps

    // The mark at `scale` device pixels per point, in `colour`; with
    // `warning`, the orange "⚠︎" drawn into its lower right corner for trays
    // that show no title beside an icon.
    static QImage image(const QColor& colour, bool warning, qreal scale = 2);
    // The mark in its own 18 × 18 coordinates onto `p`, which should be a transparent image:
    // the warning sign clears a margin round itself.
    static void draw(QPainter& p, const QColor& colour, bool warning);
};

}  // namespace pennik
