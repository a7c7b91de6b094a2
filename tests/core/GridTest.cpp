/*
 * Checks how Grid turns aspect ratios, a size limit and a top offset into centred rows of tiles,
 * and how step and vertical move an index among them. The expected numbers mostly follow from one
 * sum: a tile is its content width plus 16 by its thumb height plus 42, with gaps of 8 and padding
 * of 20 a side. Thumbs start at 160 high and lose 8 at a time, down to 84 at least, until the
 * layout fits. Changing these default metrics shifts the expected values throughout.
 */
#include "core/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pennik {
namespace {

// Less the padding, 1198.4 is left for a row: four tiles of 272 with their gaps take 1112, a fifth
// would make 1392.
const Size screen{1238.4, 735};

std::vector<double> xs(const Grid& g) {
    std::vector<double> out;
    for (const Rect& r : g.frames()) out.push_back(r.origin.x);
    return out;
}

std::vector<double> widths(const Grid& g) {
    std::vector<double> out;
    for (const Rect& r : g.frames()) out.push_back(r.size.width);
    return out;
}

// Rows are half-open index ranges into frames(), so end - start is the tile count.
std::vector<int> rowLengths(const Grid& g) {
    std::vector<int> out;
    for (const auto& r : g.rows()) out.push_back(r.end - r.start);
    return out;
}

// The rows are consecutive, non-empty and cover every frame.
void expectWellFormed(const Grid& g, std::size_t n) {
    // A fatal assertion returns from this helper only; the calling test goes on.
    ASSERT_EQ(g.frames().size(), n);
    int next = 0;
    for (const auto& r : g.rows()) {
        EXPECT_EQ(r.start, next);
        EXPECT_GT(r.end, r.start);
        next = r.end;
    }
    EXPECT_EQ(next, static_cast<int>(n));
}

// Without tiles, neither the offset of 34 nor the padding counts towards the size. step has no
// count to wrap by and gives 0, while vertical hands its index back.
TEST(GridTest, Empty) {
    for (const Grid& g : {Grid(), Grid({}, screen, 34)}) {
        EXPECT_TRUE(g.frames().empty());
        EXPECT_TRUE(g.rows().empty());
        EXPECT_EQ(g.size(), (Size{0, 0}));
        EXPECT_EQ(g.thumbHeight(), 0);
        EXPECT_EQ(g.step(0, 1), 0);
        EXPECT_EQ(g.step(5, -3), 0);
        EXPECT_EQ(g.vertical(2, 1), 2);
    }
}

// Ratio 1.6 gives 256 + 16 = 272. Ratio 0.5 would give 80 but is raised to 128, and 4.0 would give
// 640 but is cut to 352.
TEST(GridTest, ClampedWidthsInOneRow) {
    Grid g({1.6, 0.5, 4.0}, screen, 0);
    EXPECT_EQ(g.thumbHeight(), 160);
    EXPECT_EQ(widths(g), (std::vector<double>{272, 144, 368}));
    EXPECT_EQ(xs(g), (std::vector<double>{20, 300, 452}));
    EXPECT_EQ(rowLengths(g), (std::vector<int>{3}));
    for (const Rect& r : g.frames()) {
        EXPECT_EQ(r.origin.y, 20);
        EXPECT_EQ(r.size.height, 202);
    }
    EXPECT_EQ(g.size(), (Size{840, 242}));
}

TEST(GridTest, TwelveTilesInThreeRows) {
    Grid g(std::vector<double>(12, 1.6), screen, 0);
    expectWellFormed(g, 12);
    EXPECT_EQ(rowLengths(g), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(widths(g), std::vector<double>(12, 272));
    // Height is 3 * 202 + 2 * 8 + 40 = 662, within 735, so the thumbs stay at 160.
    EXPECT_EQ(g.size(), (Size{1152, 662}));
    EXPECT_EQ(g.thumbHeight(), 160);
    EXPECT_EQ(g.frames()[4].origin.y, 20 + 210);
}

TEST(GridTest, ShrinksToMinimumAndKeepsTooTallLayout) {
    Grid g(std::vector<double>(30, 1.6), screen, 34);
    expectWellFormed(g, 30);
    EXPECT_EQ(g.thumbHeight(), 84);
    EXPECT_EQ(rowLengths(g), (std::vector<int>{7, 7, 7, 7, 2}));
    EXPECT_EQ(g.frames()[0].size, (Size{150, 126}));
    EXPECT_EQ(g.frames()[0].origin, (Point{20, 54}));
    // Tiles are 1.6 * 84 + 16 = 150.4 wide, so a full row takes 1100.8 and the last one 308.8:
    // half the difference plus 20 is 416. Centring with widths already rounded to 150 would give
    // 415.
    EXPECT_EQ(g.frames()[28].origin.x, 416);
    EXPECT_EQ(g.frames()[29].origin.x, 574);
    // 34 + 40 + 5 * 126 + 4 * 8 = 736, one more than the limit, but thumbs go no lower than 84.
    EXPECT_EQ(g.size().height, 736);
}

TEST(GridTest, ShrinksUntilItFits) {
    Grid g({1.0}, {300, 200}, 0);
    // Thumbs of 120 would need 120 + 42 + 40 = 202, over the 200 allowed; 112 needs 194.
    EXPECT_EQ(g.thumbHeight(), 112);
    // The content is 120 wide although ratio 1.0 gives 112: the lower bound on width applies.
    EXPECT_EQ(g.frames()[0], Rect(20, 20, 136, 154));
    EXPECT_EQ(g.size(), (Size{176, 194}));
}

TEST(GridTest, RowBreaksOnlyWhenStrictlyWider) {
    // Two tiles of 272 with one gap: 552. A limit of 592 gives exactly that row width.
    EXPECT_EQ(rowLengths(Grid({1.6, 1.6}, {592, 1000}, 0)), (std::vector<int>{2}));
    EXPECT_EQ(rowLengths(Grid({1.6, 1.6}, {591.9, 1000}, 0)), (std::vector<int>{1, 1}));
}

TEST(GridTest, AWiderLaterRowSetsTheWidthAndCentresTheFirst) {
    // 368 alone on the first row (368 + 8 + 256 > 600), then 256 + 8 + 256 = 520.
    Grid g({3.0, 1.5, 1.5}, {640, 1000}, 0);
    expectWellFormed(g, 3);
    EXPECT_EQ(rowLengths(g), (std::vector<int>{1, 2}));
    EXPECT_EQ(widths(g), (std::vector<double>{368, 256, 256}));
    // The first row is centred in the wider second one: (520 - 368) / 2 + 20 = 96.
    EXPECT_EQ(xs(g), (std::vector<double>{96, 20, 284}));
    EXPECT_EQ(g.size().width, 560);
}

TEST(GridTest, ContentWidthCappedByAvailableWidth) {
    // Content may be at most 200 - 40 - 16 = 144, below the 352 cap of a wide window.
    Grid g({3.0, 3.0}, {200, 2000}, 0);
    EXPECT_EQ(widths(g), (std::vector<double>{160, 160}));
    EXPECT_EQ(rowLengths(g), (std::vector<int>{1, 1}));
}

TEST(GridTest, RoundsHalfAwayFromZero) {
    // Content capped at 200.5 - 56 = 144.5: tile width 160.5.
    EXPECT_EQ(Grid({3.0}, {200.5, 2000}, 0).frames()[0].size.width, 161);
    Grid::Metrics m;
    m.padding = 20.5;
    Grid g({1.6, 1.6}, screen, 0, m);
    // 20.5 becomes 21, and 20.5 + 272 + 8 = 300.5 becomes 301.
    EXPECT_EQ(xs(g), (std::vector<double>{21, 301}));
    EXPECT_EQ(g.frames()[0].origin.y, 20.5);  // y is not rounded
    EXPECT_EQ(g.size().width, 593);
}

TEST(GridTest, UnusableAspectsTakeBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Grid g({nan, inf, -inf, 0.0, -5.0}, screen, 0);
    expectWellFormed(g, 5);
    // NaN and non-positive ratios act like 0.3 (content floor 128), +inf like 3.0 (cap 352).
    EXPECT_EQ(widths(g), (std::vector<double>{144, 368, 144, 144, 144}));
}

TEST(GridTest, TinyAndInvalidLimitsStayFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Size limits[] = {{0, 0}, {10, 10}, {-500, -500}, {56, 100}, {nan, nan}, {1e9, -1}};
    for (Size limit : limits) {
        Grid g(std::vector<double>(5, 1.6), limit, 34);
        SCOPED_TRACE(testing::Message() << limit.width << " x " << limit.height);
        expectWellFormed(g, 5);
        // One row of the smallest thumbs already needs 84 + 42 + 40 + 34 = 200, more than each
        // height here. A NaN height has to count as too small as well.
        EXPECT_EQ(g.thumbHeight(), 84);
        for (const Rect& r : g.frames()) {
            EXPECT_GE(r.size.width, 16);
            EXPECT_TRUE(std::isfinite(r.origin.x));
        }
        EXPECT_GE(g.size().width, 0);
        EXPECT_TRUE(std::isfinite(g.size().width));
    }
    // No room beside the margins: each tile is just its inset, one per row.
    Grid g(std::vector<double>(3, 1.6), {0, 0}, 0);
    EXPECT_EQ(rowLengths(g), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(g.size().width, 56);
}

TEST(GridTest, ShrinkingEndsForOddMetrics) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Grid::Metrics huge;
    huge.maxThumb = 1e300;  // subtracting 8 changes nothing
    EXPECT_EQ(Grid({1.0}, {300, 200}, 0, huge).thumbHeight(), 84);
    Grid::Metrics broken;
    broken.maxThumb = nan;
    EXPECT_EQ(Grid({1.0}, {300, 200}, 0, broken).frames().size(), 1u);
    Grid::Metrics inverted;
    inverted.minThumb = 200;  // starts below the minimum: one pass
    // 160 needs a height of 242 and does not fit, yet it is neither shrunk nor raised to 200.
    EXPECT_EQ(Grid({1.0}, {300, 200}, 0, inverted).thumbHeight(), 160);
}

TEST(GridTest, StepWraps) {
    Grid g(std::vector<double>(4, 1.6), screen, 0);
    EXPECT_EQ(g.step(3, 1), 0);
    EXPECT_EQ(g.step(0, -1), 3);
    EXPECT_EQ(g.step(1, 1), 2);
    // 2 - 9 = -7 wraps to 1, where the built-in % would leave -3.
    EXPECT_EQ(g.step(2, -9), 1);
    // Here and in the next call the sum lies outside int, so it must be formed in a wider type or
    // reduced first.
    EXPECT_EQ(g.step(std::numeric_limits<int>::max(), 1), 0);  // 2^31 % 4
    EXPECT_EQ(g.step(std::numeric_limits<int>::min(), -1), 3);
}

TEST(GridTest, Vertical) {
    // Single row: unchanged.
    Grid one(std::vector<double>(3, 1.6), screen, 0);
    EXPECT_EQ(one.vertical(1, 1), 1);
    EXPECT_EQ(one.vertical(1, -1), 1);

    // Rows of 4, 4 and 1; the last tile is centred.
    Grid g(std::vector<double>(9, 1.6), screen, 0);
    ASSERT_EQ(rowLengths(g), (std::vector<int>{4, 4, 1}));
    // Tile 1 sits right above tile 5. The lone tile 8 has its centre at 576, and tiles 1 and 2
    // have theirs at 436 and 716, each 140 away.
    EXPECT_EQ(g.vertical(1, 1), 5);
    EXPECT_EQ(g.vertical(6, -1), 2);
    EXPECT_EQ(g.vertical(0, -1), 8);  // up from the top wraps to the bottom row
    // Down from the bottom wraps to the top, where the centred tile lies exactly between 1 and
    // 2: the left one wins.
    EXPECT_EQ(g.vertical(8, 1), 1);
    EXPECT_EQ(g.vertical(3, 2), 8);  // one-tile row
    // An index that names no tile comes back as it was.
    EXPECT_EQ(g.vertical(42, 1), 42);
    EXPECT_EQ(g.vertical(-1, 1), -1);
}

}  // namespace
}  // namespace pennik
