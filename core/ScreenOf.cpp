/*
 * Picks a screen in two passes: the first compares overlap areas, and the second, run only when
 * every area is zero, compares distances from the frame's centre.
 */
#include "core/ScreenOf.h"

#include <algorithm>

namespace pennik {

namespace {

double overlap(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Both sides must be positive: for rectangles apart on both axes, -10 * -20 would pass for an
    // area of 200.
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to the nearest point of a rectangle.
double distance2(double x, double y, const Rect& r) {
    // Zero while x lies within the sides; for sides 0 and 100, x = 130 gives max(-130, 0, 30) =
    // 30.
    const double dx = std::max({r.minX() - x, 0.0, x - r.maxX()});
    const double dy = std::max({r.minY() - y, 0.0, y - r.maxY()});
    return dx * dx + dy * dy;
}

}  // namespace

std::optional<std::size_t> ScreenOf::index(const Rect& frame, const std::vector<Rect>& screens) {
    if (screens.empty()) return std::nullopt;
    std::size_t best = 0;
    double most = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const double area = overlap(frame, screens[i]);
        // Strictly greater, so an equal later screen does not displace an earlier one.
        if (area > most) {
            most = area;
            best = i;
        }
    }
    if (most > 0) return best;
    double nearest = distance2(frame.midX(), frame.midY(), screens[0]);
    for (std::size_t i = 1; i < screens.size(); ++i) {
        const double d = distance2(frame.midX(), frame.midY(), screens[i]);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

}  // namespace pennik
