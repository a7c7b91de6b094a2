/*
 * Packs tiles into centred rows, shrinking the shared thumbnail height until the rows fit the
 * limit or the minimum height is reached, and moves an index through the result. The constructor
 * does the whole layout: each full pass clamps aspects into widths, breaks them into rows and
 * measures the height, and only the last pass's widths and rows become frames. step and vertical
 * then only read that result, relying on frames_ holding one entry per aspect in the same order
 * and on rows_ splitting those indices into consecutive ranges.
 */
#include "core/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pennik {
namespace {

constexpr double minAspect = 0.3;
constexpr double maxAspect = 3.0;
// The fixed floor rules up to a thumbnail height of 150; above it 0.8 of the height is larger, 128
// at 160.
constexpr double minContent = 120;
constexpr double minContentPerThumb = 0.8;
constexpr double maxContentPerThumb = 2.2;
constexpr double shrinkStep = 8;

// Wraps `value` into 0 ..< count (count > 0) without overflow.
int wrap(std::int64_t value, std::int64_t count) {
    // The remainder keeps the sign of `value`: -1 in a count of 5 gives -1, lifted to 4.
    std::int64_t r = value % count;
    return static_cast<int>(r < 0 ? r + count : r);
}

}  // namespace

Size Grid::largestThumbnail(const Metrics& metrics) {
    return Size{maxContentPerThumb * metrics.maxThumb, metrics.maxThumb};
}

Grid::Grid(const std::vector<double>& aspects, Size limit, double topInset,
           const Metrics& metrics) {
    // No windows leave no frames, no rows and a zero size.
    if (aspects.empty()) return;
    const double rowWidth = limit.width - 2 * metrics.padding;
    const double maxContent = rowWidth - 2 * metrics.inset;

    std::vector<double> widths(aspects.size());
    double thumb = metrics.maxThumb;
    double tileHeight = 0;
    double totalHeight = 0;
    // Every tile is at least as wide as the narrowest width a thumbnail height allows, and no
    // row holds more than the row's width and one spacing; so that many tiles need at least
    // this many rows. Where even these are too tall, the pass below could only shrink further,
    // and a long list skips it.
    const double count = static_cast<double>(aspects.size());
    auto tooTall = [&](double t) {
        if (!(maxContent > 0) || !std::isfinite(rowWidth) || !std::isfinite(limit.height))
            return false;
        // The same clamps in the same order as the full pass, taken at the lower bound, so that no
        // real tile is narrower than this.
        double content = std::max(minContent, minContentPerThumb * t);
        content = std::min(content, maxContentPerThumb * t);
        content = std::min(content, maxContent);
        if (!(content > 0)) return false;
        const double narrowest = content + 2 * metrics.inset;
        // Rounded down from a hair less, so a rounding error cannot claim a row too many. With
        // default metrics, 100 tiles at height 160 in a width of 1000 give 100 * 152 / 968 = 15.7,
        // so 15 rows.
        const double rows = std::floor(count * (narrowest + metrics.spacing) /
                                       (rowWidth + metrics.spacing) * (1 - 1e-9));
        const double pitch = metrics.header + t + metrics.inset + metrics.spacing;
        if (!(pitch > 0)) return false;
        return topInset + 2 * metrics.padding + rows * pitch - metrics.spacing > limit.height;
    };
    for (;;) {
        // Not asked at the minimum height, so the loop always reaches a full pass that fills the
        // widths and rows.
        if (thumb > metrics.minThumb && tooTall(thumb)) {
            double next = thumb - shrinkStep;
            if (!(next > metrics.minThumb) || !(next < thumb)) next = metrics.minThumb;
            thumb = next;
            continue;
        }
        for (std::size_t j = 0; j < aspects.size(); ++j) {
            double a = aspects[j];
            // NaN takes the lower bound like any other unusable ratio.
            double r = !(a > minAspect) ? minAspect : (a > maxAspect ? maxAspect : a);
            // Later clamps win over earlier ones. At height 160 an aspect of 0.5 gives 80, raised
            // to 128; an aspect of 3 gives 480, cut to 352.
            double content = r * thumb;
            if (content < minContent) content = minContent;
            if (content < minContentPerThumb * thumb) content = minContentPerThumb * thumb;
            if (maxContentPerThumb * thumb < content) content = maxContentPerThumb * thumb;
            if (maxContent < content) content = maxContent;
            // A limit narrower than the margins leaves no room, not negative room.
            if (!(content > 0)) content = 0;
            widths[j] = content + 2 * metrics.inset;
        }

        rows_.clear();
        int start = 0;
        double sum = 0;
        for (std::size_t j = 0; j < widths.size(); ++j) {
            int index = static_cast<int>(j);
            // `sum` already has a spacing after each earlier tile, so this tests the row's exact
            // width. The first condition keeps a row from closing empty.
            if (index > start && sum + widths[j] > rowWidth) {
                rows_.push_back({start, index});
                start = index;
                sum = 0;
            }
            sum += widths[j] + metrics.spacing;
        }
        rows_.push_back({start, static_cast<int>(widths.size())});

        tileHeight = metrics.header + thumb + metrics.inset;
        const double pitch = tileHeight + metrics.spacing;
        totalHeight = topInset + 2 * metrics.padding + static_cast<double>(rows_.size()) * pitch -
                      metrics.spacing;

        if (totalHeight <= limit.height) break;
        // At the minimum height the rows are kept even if too tall, so size() can exceed the
        // limit's height.
        if (!(thumb > metrics.minThumb)) break;
        double next = thumb - shrinkStep;
        // Also ends the shrinking when subtracting no longer makes progress.
        if (!(next > metrics.minThumb) || !(next < thumb)) next = metrics.minThumb;
        thumb = next;
    }

    std::vector<double> rowWidths;
    rowWidths.reserve(rows_.size());
    double widest = 0;
    for (const Range& row : rows_) {
        double w = static_cast<double>(row.end - row.start - 1) * metrics.spacing;
        for (int j = row.start; j < row.end; ++j) w += widths[static_cast<std::size_t>(j)];
        rowWidths.push_back(w);
        if (rowWidths.size() == 1 || w > widest) widest = w;
    }

    frames_.reserve(aspects.size());
    const double pitch = tileHeight + metrics.spacing;
    double y = topInset + metrics.padding;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Centres the row under the widest one: 400 in 600 starts 100 past the padding.
        double x = (widest - rowWidths[i]) * 0.5 + metrics.padding;
        for (int j = rows_[i].start; j < rows_[i].end; ++j) {
            double w = widths[static_cast<std::size_t>(j)];
            // Only the frame is rounded; x runs on unrounded, so errors do not add up along the
            // row.
            frames_.push_back(Rect(std::round(x), y, std::round(w), tileHeight));
            x += w + metrics.spacing;
        }
        y += pitch;
    }

    size_ = {widest + 2 * metrics.padding, totalHeight};
    thumbHeight_ = thumb;
}

Grid::Grid(const std::vector<double>& aspects, Size limit, double topInset)
    : Grid(aspects, limit, topInset, Metrics{}) {}

int Grid::step(int index, int offset) const {
    if (frames_.empty()) return 0;
    // Widened before adding, so a large offset cannot overflow int.
    return wrap(std::int64_t{index} + offset, static_cast<std::int64_t>(frames_.size()));
}

int Grid::vertical(int index, int rowOffset) const {
    if (rows_.size() < 2) return index;
    std::size_t current = rows_.size();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (index >= rows_[i].start && index < rows_[i].end) {
            current = i;
            break;
        }
    }
    // An index outside the rows comes back unchanged.
    if (current == rows_.size()) return index;
    const Range& target = rows_[static_cast<std::size_t>(wrap(
        static_cast<std::int64_t>(current) + rowOffset, static_cast<std::int64_t>(rows_.size())))];
    if (target.end <= target.start) return index;

    double mid = frames_[static_cast<std::size_t>(index)].midX();
    int best = target.start;
    double bestDistance = std::fabs(frames_[static_cast<std::size_t>(best)].midX() - mid);
    for (int j = target.start + 1; j < target.end; ++j) {
        double d = std::fabs(frames_[static_cast<std::size_t>(j)].midX() - mid);
        // Strictly nearer, so of two equally near tiles the left one wins.
        if (d < bestDistance) {
            best = j;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace pennik
