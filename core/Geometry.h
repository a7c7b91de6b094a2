#pragma once

// Plain rectangle, size and point records in points, laid out like the
// platform's own. Used by the grid, the store and the seam alike.

namespace pennik {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    double width() const { return size.width < 0 ? -size.width : size.width; }
    double height() const { return size.height < 0 ? -size.height : size.height; }
    double maxX() const { return minX() + width(); }
    double maxY() const { return minY() + height(); }
    double midX() const { return minX() + width() / 2; }
    double midY() const { return minY() + height() / 2; }
    bool isNull() const { return null_; }

    // The intersection; a null rectangle when the two do not meet.
    Rect intersection(const Rect& other) const {
        double x0 = minX() > other.minX() ? minX() : other.minX();
        double y0 = minY() > other.minY() ? minY() : other.minY();
        double x1 = maxX() < other.maxX() ? maxX() : other.maxX();
        double y1 = maxY() < other.maxY() ? maxY() : other.maxY();
        if (null_ || other.null_ || x1 < x0 || y1 < y0) return null();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }

    bool contains(Point p) const {
        return !null_ && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    // Grown by dx left and right and dy above and below (negative shrinks).
    Rect insetBy(double dx, double dy) const {
        return Rect(minX() + dx, minY() + dy, width() - 2 * dx, height() - 2 * dy);
    }

    static Rect null() {
        Rect r;
        r.null_ = true;
        return r;
    }

    friend bool operator==(const Rect& a, const Rect& b) {
        return a.null_ == b.null_ && a.origin == b.origin && a.size == b.size;
    }

  private:
    bool null_ = false;
};

}  // namespace pennik
