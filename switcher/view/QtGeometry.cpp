/*
 * Converts frames and points between y-up and y-down coordinates by subtracting y from the height
 * of the screen or container. The integer results go through one rounding helper.
 */
#include "switcher/view/QtGeometry.h"

#include <cmath>

namespace pennik::QtGeometry {

namespace {
QRect snapped(double x0, double y0, double x1, double y1) {
    // Edges are rounded, not sizes: spans 0 to 10.4 and 10.4 to 20.8 become 0 to 10 and 10 to 21,
    // without a gap.
    const int left = static_cast<int>(std::lround(x0));
    const int top = static_cast<int>(std::lround(y0));
    return QRect(left, top, static_cast<int>(std::lround(x1)) - left,
                 static_cast<int>(std::lround(y1)) - top);
}
}  // namespace

QRect fromScreen(const Rect& frame, double firstScreenHeight) {
    // The flip swaps the edges: maxY gives the top.
    return snapped(frame.minX(), firstScreenHeight - frame.maxY(), frame.maxX(),
                   firstScreenHeight - frame.minY());
}

Point toScreen(QPointF global, double firstScreenHeight) {
    return Point{global.x(), firstScreenHeight - global.y()};
}

QRect fromBottom(const Rect& frame, double containerHeight) {
    return snapped(frame.minX(), containerHeight - frame.maxY(), frame.maxX(),
                   containerHeight - frame.minY());
}

QRect fromTopDown(const Rect& frame) {
    return snapped(frame.minX(), frame.minY(), frame.maxX(), frame.maxY());
}

QRectF exact(const Rect& frame) {
    return QRectF(frame.minX(), frame.minY(), frame.width(), frame.height());
}

}  // namespace pennik::QtGeometry
