/*
 * Turns hand-made window lists into panel models and checks the geometry, texts and marks that
 * come out, with no screen or running program involved. Windows go through PanelModel::layout to
 * get a Grid, and PanelModel::make places that grid in a frame centred on the given screen area.
 * Several tests call layout again on the same input, so that the model can be compared with its
 * own grid. Tile frames count y from the top, while the two labels count it from the bottom of the
 * panel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "switcher/PanelModel.h"

namespace pennik {
namespace {

// The middle height is 437.5, so a panel of even whole height lands on a half point and its
// rounding shows.
const Rect kScreen(0, 0, 1440, 875);  // mid-x 720

DesktopWindow window(std::uint32_t id, double w, double h, std::string title = "문서",
                     bool minimized = false, std::int32_t pid = 7) {
    DesktopWindow item;
    item.id = id;
    item.pid = pid;
    item.title = std::move(title);
    item.size = Size{w, h};
    item.minimized = minimized;
    return item;
}

// The one answer given for every pid, so the windows of a model all seem to belong to the same
// application.
struct Facts {
    std::string name = "메모";
    bool hidden = false;
};

// Passes the same windows, query and area to layout and to make, so the grid fits the model built
// from it. Only id 2 has an image, which lets a test see a tile with a preview next to one
// without.
PanelModel model(const std::vector<DesktopWindow>& shown, const std::string& query = "",
                 bool numbers = true, Facts facts = {}, Rect vf = kScreen, int index = 0) {
    const Grid grid = PanelModel::layout(shown, query, vf);
    return PanelModel::make(
        shown, grid, index, Query::ofLetters(query), vf, numbers,
        [facts](std::int32_t) {
            return PanelModel::AppFacts{facts.name, std::nullopt, facts.hidden};
        },
        [](std::uint32_t id) -> std::optional<Image> {
            if (id == 2) return Image::filled(4, 3, 0xFF00FF00);
            return std::nullopt;
        });
}

TEST(PanelModel, NoMatchIsASmallPanelWithBothLabelsInTheirBands) {
    const PanelModel m = model({}, "zzz");
    EXPECT_TRUE(m.tiles.empty());
    EXPECT_EQ(m.frame, Rect(540, 378, 360, 120));  // 377.5 rounds to 378
    EXPECT_FALSE(m.emptyLabel.hidden);
    EXPECT_EQ(m.emptyLabel.text, "찾는 창이 없습니다");
    EXPECT_EQ(m.emptyLabel.frame, Rect(0, 40, 360, 20));  // 40 to 60 above the bottom
    EXPECT_FALSE(m.searchLabel.hidden);
    EXPECT_EQ(m.searchLabel.frame, Rect(0, 82, 360, 20));  // 18 to 38 below the top
    // The content fills the panel even with no tiles to give it height.
    EXPECT_GE(m.contentSize.height, 120);
}

TEST(PanelModel, ANarrowMatchWithAQueryIsWidenedAndCentred) {
    const std::vector<DesktopWindow> narrow{window(1, 200, 1000)};
    const Grid grid = PanelModel::layout(narrow, "k", kScreen);
    // Without this the least width of 260 might not come into play and the test would prove
    // nothing.
    ASSERT_LT(grid.size().width, 260);

    const PanelModel searched = model(narrow, "k");
    EXPECT_EQ(searched.frame.width(), 260);
    ASSERT_EQ(searched.tiles.size(), 1u);
    // Half of 260: the tile moves to the middle and keeps the size the grid gave it.
    EXPECT_DOUBLE_EQ(searched.tiles[0].frame.midX(), 130);
    EXPECT_EQ(searched.tiles[0].frame.size, grid.frames()[0].size);

    const PanelModel plain = model(narrow);
    const Grid plainGrid = PanelModel::layout(narrow, "", kScreen);
    EXPECT_EQ(plain.frame.width(), plainGrid.size().width);
    EXPECT_EQ(plain.tiles[0].frame, plainGrid.frames()[0]);
    EXPECT_TRUE(plain.searchLabel.hidden);
    EXPECT_TRUE(plain.emptyLabel.hidden);
}

TEST(PanelModel, ATallListStopsAtTheScreenShareAndScrolls) {
    std::vector<DesktopWindow> many;
    for (std::uint32_t id = 1; id <= 60; ++id) many.push_back(window(id, 800, 600));
    const Rect small(0, 0, 800, 500);
    const PanelModel m = model(many, "", true, {}, small);
    // 84 % of 500 is 420; contentSize keeps the grid's full height, and the difference is what
    // scrolls.
    EXPECT_DOUBLE_EQ(m.frame.height(), 500 * 0.84);
    EXPECT_GT(m.contentSize.height, m.frame.height());
    EXPECT_EQ(m.contentSize.height, PanelModel::layout(many, "", small).size().height);
    // Revealing a tile takes in 20 points above and below it, as much as the grid's padding, so a
    // tile in the last row brings the end of the content into view.
    const Rect tile = m.tiles.back().frame;
    EXPECT_EQ(PanelModel::scrollTarget(tile),
              Rect(tile.minX(), tile.minY() - 20, tile.width(), tile.height() + 40));
}

TEST(PanelModel, TheGridTakesItsShareOfTheScreenAndMakesRoomForTheQuery) {
    struct Case {
        const char* name;
        Rect vf;
        std::vector<DesktopWindow> shown;
        std::string query;
        Size size;
        double thumb;
        Rect first;
    };
    // Aspects 1.6, 0.5 and 4.0 in 1238.4 × 735: one row of tiles 272, 144 and 368 wide.
    const std::vector<DesktopWindow> three{window(1, 1600, 1000), window(2, 500, 1000),
                                           window(3, 4000, 1000)};
    // One wide window in 172 × 222.6: the tile is as wide as the row allows
    // (172 − 2 × 20 padding − 2 × 8 inset = 116 content) and the thumbnail
    // shrinks to 136 (218 high; 144 would need 226). The query's 34 points
    // take it down to 104 (220 high; 112 would need 228).
    const std::vector<DesktopWindow> wide{window(1, 900, 300)};
    const Rect narrow(0, 0, 200, 265);
    // The roomy row is 272 + 8 + 144 + 8 + 368 = 800 wide, plus 40 of padding. A tile is 42 higher
    // than its thumbnail: 160 + 42 + 40 of padding gives 242, and the query's 34 makes that 276
    // and moves the first tile from 20 to 54. The narrow heights add up the same way: 136 + 42 +
    // 40 = 218, and 104 + 42 + 40 + 34 = 220.
    const std::vector<Case> cases{
        {"roomy", kScreen, three, "", {840, 242}, 160, Rect(20, 20, 272, 202)},
        {"roomy, searched", kScreen, three, "k", {840, 276}, 160, Rect(20, 54, 272, 202)},
        {"narrow", narrow, wide, "", {172, 218}, 136, Rect(20, 20, 132, 178)},
        {"narrow, searched", narrow, wide, "k", {172, 220}, 104, Rect(20, 54, 132, 146)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Grid grid = PanelModel::layout(c.shown, c.query, c.vf);
        EXPECT_NEAR(grid.size().width, c.size.width, 1e-9);
        EXPECT_NEAR(grid.size().height, c.size.height, 1e-9);
        EXPECT_EQ(grid.thumbHeight(), c.thumb);
        ASSERT_EQ(grid.frames().size(), c.shown.size());
        EXPECT_EQ(grid.frames()[0], c.first);
    }
}

TEST(PanelModel, NumbersOnTheFirstNineOnlyAndNoneWhenSwitchedOff) {
    // Ten is the smallest list with a tile past the last number.
    std::vector<DesktopWindow> ten;
    for (std::uint32_t id = 1; id <= 10; ++id) ten.push_back(window(id, 800, 600));
    const PanelModel on = model(ten);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(on.tiles[i].number, std::to_string(i + 1));
    EXPECT_EQ(on.tiles[9].number, "");
    const PanelModel off = model(ten, "", false);
    for (const auto& tile : off.tiles) EXPECT_EQ(tile.number, "");
}

TEST(PanelModel, TitleBadgeLabelPreviewAndSelection) {
    struct Case {
        std::string title;
        bool minimized;
        bool hidden;
        std::string shownTitle, badge;
    };
    // An empty title gives way to the application's name, so the accessibility label of that case
    // reads "메모, 메모".
    const std::vector<Case> cases{
        {"보고서", false, false, "보고서", ""},       {"", false, false, "메모", ""},
        {"보고서", false, true, "보고서", "가려짐"},  {"보고서", true, false, "보고서", "최소화됨"},
        {"보고서", true, true, "보고서", "최소화됨"},  // minimised wins over hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + (c.minimized ? " minimised" : "") + (c.hidden ? " hidden" : ""));
        // The window under test comes first, unselected and without an image; the second has id 2
        // and index 1, so both flags are checked off and on in one model.
        const PanelModel m = model({window(1, 800, 600, c.title, c.minimized), window(2, 800, 600)},
                                   "", true, Facts{"메모", c.hidden}, kScreen, 1);
        const auto& tile = m.tiles[0];
        EXPECT_EQ(tile.title, c.shownTitle);
        EXPECT_EQ(tile.appName, "메모");
        EXPECT_EQ(tile.badge, c.badge);
        EXPECT_EQ(tile.accessibilityLabel, "메모, " + c.shownTitle);
        EXPECT_FALSE(tile.preview);
        EXPECT_FALSE(tile.selected);
        EXPECT_TRUE(m.tiles[1].preview);
        EXPECT_TRUE(m.tiles[1].selected);
        EXPECT_EQ(m.selected, 1);
    }
}

TEST(PanelModel, AWindowWithoutHeightIsLaidOutAsThreeByTwo) {
    const Grid zero = PanelModel::layout({window(1, 500, 0)}, "", kScreen);
    // A height of 0 gives no usable aspect, so layout must come out as if it were 1.5, within the
    // usual shares of the screen.
    const Grid wide = Grid({1.5}, Size{1440 * 0.86, 875 * 0.84}, 0, PanelModel::metrics());
    EXPECT_EQ(zero.frames(), wide.frames());
    EXPECT_EQ(zero.size(), wide.size());
}

TEST(PanelModel, SearchLabelShowsTheKeysAsHangulLettersAndAsTyped) {
    const PanelModel m = model({window(1, 800, 600)}, "dkssud");
    // Each key becomes its own letter and the letters are not joined into syllables: d, k, s, s,
    // u, d give ㅇ, ㅏ, ㄴ, ㄴ, ㅕ, ㅇ.
    EXPECT_EQ(m.searchLabel.text, "ㅇㅏㄴㄴㅕㅇ  ·  dkssud");
    // The 18 points below the top and the label's own 20 make the 38 taken off the height.
    EXPECT_EQ(m.searchLabel.frame, Rect(0, m.frame.height() - 38, m.frame.width(), 20));
}

TEST(PanelModel, OddWidthsRoundTheOriginAwayFromZero) {
    // One tile of thumbnail height 160 and this aspect makes a grid 301 wide.
    const std::vector<DesktopWindow> one{window(1, 245, 160)};
    // The aspect is 245 / 160 = 1.53125, so the thumbnail is 245 wide; 16 of inset and 40 of
    // padding make 301. The odd width is what puts the origin on a half point.
    ASSERT_DOUBLE_EQ(PanelModel::layout(one, "", kScreen).size().width, 301);
    const PanelModel m = model(one);
    EXPECT_EQ(m.frame.origin.x, 570);  // 720 - 150.5 = 569.5
    EXPECT_EQ(m.frame.width(), 301);

    // A screen left of the main one: its own middle, rounded away from zero.
    const PanelModel left = model(one, "", true, {}, Rect(-1440, 100, 1440, 875));
    EXPECT_EQ(left.frame.origin.x, -871);  // -720 - 150.5 = -870.5
    // With a grid 242 high this is 100 + 437.5 − 121 = 416.5, which rounds to 417.
    EXPECT_EQ(left.frame.origin.y, std::round(100 + 437.5 - left.frame.height() / 2));
}

}  // namespace
}  // namespace pennik
