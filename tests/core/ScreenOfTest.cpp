/*
 * Checks that ScreenOf::index gives the position, in the list passed in, of the screen sharing the
 * largest area with a frame. Equal shares go to the earlier screen, a frame that overlaps none
 * goes to the nearest, and an empty list gives no index.
 */
#include "core/ScreenOf.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pennik {
namespace {

TEST(ScreenOf, TheScreenHoldingMostOfTheFrame) {
    // The primary on the right, as the seam's screens come: first screen at the origin.
    const std::vector<Rect> two{Rect(0, 0, 960, 1080), Rect(-960, 0, 960, 1080)};
    const std::vector<Rect> one{Rect(0, 0, 960, 1080)};
    // The frame from y 900 to 1700 has 180 of its height on the first screen and 620 on the
    // second, so index 1 wins.
    const std::vector<Rect> stacked{Rect(0, 0, 1920, 1080), Rect(0, 1080, 1280, 1024)};
    struct Case {
        const char* what;
        Rect frame;
        // A reference, so the lists must be named variables that outlive the cases.
        const std::vector<Rect>& screens;
        std::optional<std::size_t> screen;
    };
    const std::vector<Case> cases = {
        {"inside the primary", Rect(100, 100, 400, 300), two, 0},
        {"inside the other", Rect(-900, 100, 400, 300), two, 1},
        {"across, most on the other", Rect(-500, 100, 600, 300), two, 1},
        {"across, most on the primary", Rect(-100, 100, 600, 300), two, 0},
        {"across by halves: the first", Rect(-300, 100, 600, 300), two, 0},
        {"taller on the screen above", Rect(100, 900, 400, 800), stacked, 1},
        {"off every edge: the nearest", Rect(-3000, 200, 400, 300), two, 1},
        {"below all: the nearest", Rect(100, -900, 400, 300), two, 0},
        {"zero size inside the other", Rect(-500, 500, 0, 0), two, 1},
        {"one screen: always it", Rect(5000, 5000, 10, 10), one, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScreenOf::index(c.frame, c.screens), c.screen) << c.what;
    EXPECT_EQ(ScreenOf::index(Rect(0, 0, 10, 10), {}), std::nullopt);
}

}  // namespace
}  // namespace pennik
