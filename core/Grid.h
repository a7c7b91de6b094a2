#pragma once

#include <vector>

#include "core/Geometry.h"

namespace pennik {

// The tile layout of the switcher panel: rows of tiles sized after their windows' aspect
// ratios, shrunk until they fit, and the keyboard moves through them.
struct Grid {
    struct Metrics {
        double header = 34;   // title strip above the thumbnail
        double inset = 8;     // tile edge to content
        double spacing = 8;   // between tiles and between rows
        double padding = 20;  // area edge to tiles
        double maxThumb = 160;
        double minThumb = 84;
    };

    // Tile indices [start, end).
    struct Range {
        int start = 0;
        int end = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    Grid() = default;
    // `aspects` are width / height per window in display order; frames are in a flipped space
    // with the origin at the top left of the laid-out area.
    Grid(const std::vector<double>& aspects, Size limit, double topInset, const Metrics& metrics);
    // With the default metrics. (A default argument cannot name the nested type's defaults
    // while Grid is incomplete.)
    Grid(const std::vector<double>& aspects, Size limit, double topInset);

    // The largest thumbnail area any tile gets with these metrics: the widest content at the
    // tallest thumbnail. Nothing is ever drawn larger.
    static Size largestThumbnail(const Metrics& metrics);

    const std::vector<Rect>& frames() const { return frames_; }
    const std::vector<Range>& rows() const { return rows_; }
    Size size() const { return size_; }
    double thumbHeight() const { return thumbHeight_; }

    // `index` moved by `offset` in reading order, wrapping at both ends.
    int step(int index, int offset) const;
    // The tile `rowOffset` rows away (wrapping) whose centre is horizontally nearest.
    int vertical(int index, int rowOffset) const;

  private:
    std::vector<Rect> frames_;
    std::vector<Range> rows_;
    Size size_;
    double thumbHeight_ = 0;
};

}  // namespace pennik
