/*
 * Checks that an open window list stays right while the simulated desktop changes under it:
 * windows appear, close, change title or size, the screen shrinks, or the desktop is shown. A test
 * opens the list with simulated keys, alters `sim`, lets time pass with run(), and then compares
 * the switcher's rows and selection with the tiles last drawn on the recording panel and with the
 * requests the simulator logged. Changes that send no notification reach the switcher only through
 * scanAll() on the window store, so those tests call it before run(). Thumbnail tests also count
 * capture requests against elapsed time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/switcher/SwitcherFixture.h"
#include "tests/windows/WindowStoreSeed.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

class SwitcherList : public SwitcherDesktopTest {
  protected:
    // ⌃⌘Tab: a list that stays open while the desktop changes under it.
    void openSticky() {
        // Control on top of Command is what keeps the list open through release(). Without it the
        // release would commit the selection and close the list.
        hold(kCmd | kCtrl);
        tab();
        release();
        run(0.01);
        // A failed ASSERT here leaves only this helper; the calling test still goes on.
        ASSERT_TRUE(switcher.isOpen());
        ASSERT_TRUE(panel.visible);
    }
    // A window that vanishes without a notification (the last one of an
    // application in the background) is found gone by the next scan.
    void vanish(WindowId id) {
        // Order matters: close first, then scan so that the store notices, then run long enough
        // for the report to reach the switcher.
        sim.close(id);
        macStore(program->desktop()).scanAll();
        run(1);
    }
    // The index counts into shown(), the rows left after any typed search, not into all(). at()
    // throws on an index outside the list instead of reading past it.
    std::uint32_t selected() const {
        return switcher.shown().at(static_cast<std::size_t>(switcher.index())).id;
    }
};

TEST_F(SwitcherList, ANewWindowGoesLastAndTheSelectionStays) {
    openSticky();
    ASSERT_EQ(selected(), m1);
    // Safari's s1 heads the list and Tab selects the second row, m1, so the selection starts at
    // index 1. The added window must land behind s2 and leave that index alone.
    const WindowId added = window(*terminal, "새 탭");
    run(1);
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2, added}));
    EXPECT_EQ(selected(), m1);
    EXPECT_EQ(panel.tileIds(), ids(switcher.all()));
    EXPECT_TRUE(panel.last().tiles[1].selected);
}

TEST_F(SwitcherList, ClosedWindowsLeaveAndTheSelectionFollows) {
    openSticky();
    // Moves the selection from m1 at index 1 to k1 at index 2.
    press(KeyTap::kTab);  // 카카오톡
    run(0.01);
    vanish(s1);  // before the selection: same window stays selected
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{m1, k1, t1, s2}));
    EXPECT_EQ(selected(), k1);
    // k1 was third; with s1 gone from in front of it, the same window is now at index 1.
    EXPECT_EQ(switcher.index(), 1);

    // Removing index 1 from m1, k1, t1, s2 leaves t1 in that place, so the index stays and the
    // window changes.
    vanish(k1);  // the selection itself: the same place
    EXPECT_EQ(selected(), t1);

    press(KeyTap::kTab);  // s2, the last
    run(0.01);
    // The selection was index 2 of three rows. Two rows remain, so it is pulled back to index 1,
    // which is t1.
    vanish(s2);  // the last place is gone: the new last
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{m1, t1}));
    EXPECT_EQ(switcher.index(), 1);
    EXPECT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{m1, t1}));
}

TEST_F(SwitcherList, ATitleChangeRedrawsTheTiles) {
    openSticky();
    const std::size_t draws = panel.draws.size();
    // Writing the title straight into the simulated window tells nobody, hence the scan on the
    // next line.
    sim.window(k1).title = "새 메시지";
    macStore(program->desktop()).scanAll();
    run(1);
    // Must stop the test on failure: without a new draw, last() would still be the picture from
    // before the change.
    ASSERT_GT(panel.draws.size(), draws);
    EXPECT_EQ(panel.last().tiles[2].title, "새 메시지");
    EXPECT_EQ(selected(), m1);
}

TEST_F(SwitcherList, MinimisingOrResizingAListedWindowRedrawsItsTile) {
    openSticky();
    ASSERT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2}));
    EXPECT_EQ(panel.last().tiles[2].badge, "");
    // 160 × 4/3 is 213.33; with the 16 of padding the tile is expected at the whole number 229.
    EXPECT_EQ(panel.last().tiles[3].frame.width(), 229);  // 800 × 600: 160 × 4/3 + 2 × 8

    sim.minimize(k1);
    run(1);
    // Minimising changes the badge only: k1 keeps its place among the tiles.
    ASSERT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2}));
    EXPECT_EQ(panel.last().tiles[2].badge, "최소화됨");

    sim.window(t1).bounds = Rect(100, 100, 400, 600);  // no notification for a resize
    macStore(program->desktop()).scanAll();
    run(1);
    ASSERT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2}));
    // The true ratio 400/600 would give a picture about 107 wide. That is under the floor of 0.8 ×
    // 160 = 128, so the floor counts and 128 + 16 makes 144.
    EXPECT_EQ(panel.last().tiles[3].frame.width(), 144);  // narrow: 0.8 × 160 + 2 × 8
    EXPECT_EQ(selected(), m1);
}

TEST_F(SwitcherList, AProcessIdChangeAloneRebuildsNothing) {
    openSticky();
    const std::size_t draws = panel.draws.size();
    // The owner is not compared.
    WindowStoreSeed::setPid(macStore(program->desktop()), k1,
                            macStore(program->desktop()).items().at(k1).pid + 1000);
    // The report is raised by hand. The listed windows differ from before in nothing but k1's pid,
    // so the switcher must find nothing to redraw.
    macStore(program->desktop()).onChange();
    EXPECT_EQ(panel.draws.size(), draws);
    EXPECT_EQ(selected(), m1);
}

TEST_F(SwitcherList, TheLastWindowClosingDismissesTheList) {
    // Leaves t1 as the only window before the list is opened.
    for (WindowId id : {s1, s2, m1, k1}) vanish(id);
    hold();
    tab();
    run(0.2);
    ASSERT_TRUE(switcher.isOpen());
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{t1}));
    // Tab normally starts on the second row; with one row the selection has to stay at 0.
    EXPECT_EQ(switcher.index(), 0);
    // Command is still held here, so it is the empty list that closes the panel and the tap, not a
    // key.
    vanish(t1);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(tapOpen());
    // The release comes after the list was dismissed and must not turn into a focus request for a
    // window that is gone.
    release();
    run(1);
    EXPECT_TRUE(focusRequests().empty());
}

TEST_F(SwitcherList, ASingleWindowIsSelectedAndFocusedAgain) {
    for (WindowId id : {s2, m1, k1, t1}) vanish(id);
    hold();
    tab();
    run(0.01);
    EXPECT_EQ(switcher.index(), 0);
    release();
    run(1);
    // The only window is asked for although it is already the one the user was in.
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{s1}));
}

TEST_F(SwitcherList, AResizedScreenLaysTheOpenPanelOutAgainAndKeepsTheSelection) {
    openSticky();
    press(KeyTap::kTab);  // 카카오톡
    run(0.01);
    ASSERT_EQ(selected(), k1);
    // Counts rows of tiles as the number of different top edges. unique() drops only neighbouring
    // duplicates, so the values are sorted first: 8, 200, 8 becomes 8, 8, 200 and counts as 2.
    auto rows = [](const PanelModel& model) {
        std::vector<double> ys;
        for (const auto& tile : model.tiles) ys.push_back(tile.frame.minY());
        std::sort(ys.begin(), ys.end());
        return std::unique(ys.begin(), ys.end()) - ys.begin();
    };
    // A copy, because the resize draws again and last() then gives the new model.
    const PanelModel before = panel.last();

    sim.resizeDisplay(sim.displays().front(), Rect(0, 0, 640, 480));
    run(0.01);
    const auto screen = sim.platform().screens.mainScreen();
    ASSERT_TRUE(screen);
    // Read after the resize, so the bounds below are those of the small screen.
    const Rect visible = screen->visibleFrame;
    const PanelModel& now = panel.last();
    EXPECT_LT(now.frame.width(), before.frame.width());
    EXPECT_GE(now.frame.minX(), visible.minX());
    EXPECT_LE(now.frame.maxX(), visible.maxX());
    EXPECT_GE(now.frame.minY(), visible.minY());
    EXPECT_LE(now.frame.maxY(), visible.maxY());
    EXPECT_NEAR(now.frame.midX(), visible.midX(), 1);
    EXPECT_NEAR(now.frame.midY(), visible.midY(), 1);
    // A narrower panel can hold the same tiles only by wrapping them onto more rows.
    EXPECT_GT(rows(now), rows(before));
    EXPECT_EQ(panel.tileIds(), ids(switcher.all()));
    EXPECT_EQ(selected(), k1);
    EXPECT_TRUE(now.tiles[static_cast<std::size_t>(switcher.index())].selected);
}

TEST_F(SwitcherList, NoWindowAtAllOpensNothingAndLetsKeysThrough) {
    for (WindowId id : {s1, s2, m1, k1, t1}) vanish(id);
    hold();
    tab();
    run(0.5);
    EXPECT_FALSE(switcher.isOpen());
    EXPECT_FALSE(tapOpen());
    EXPECT_EQ(panel.presents, 0);
    // The attempt is still logged, exactly once, although no panel is presented.
    EXPECT_EQ(
        sim.log().count("open desktop=false front=" + std::to_string(safari->pid()) + " first="),
        1u);
    // press() gives true when the key gets through to the application, which a tap left open would
    // prevent.
    EXPECT_TRUE(press(12));
}

TEST_F(SwitcherList, AnOpenWhileOpenReopensWithAFreshSnapshot) {
    openSticky();
    const WindowId added = window(*memo, "메모 2");
    run(0.01);
    // The command is handed over directly, as if a second opening arrived while the first list is
    // still up.
    switcher.handle(Command::open(false, false, true));
    run(0.01);
    EXPECT_TRUE(switcher.isOpen());
    // The old panel is taken down once and a new one presented, rather than the open one being
    // updated in place.
    EXPECT_EQ(panel.hides, 1);
    EXPECT_EQ(panel.presents, 2);
    EXPECT_EQ(switcher.all().size(), 6u);
    // The new window could come in both with the fresh snapshot and with a change report; it may
    // be listed only once.
    EXPECT_EQ(std::count_if(switcher.all().begin(), switcher.all().end(),
                            [added](const DesktopWindow& w) { return w.id == added; }),
              1);
}

TEST_F(SwitcherList, ShowDesktopWithDesktopAloneOpensTheWindowAlone) {
    sim.showDesktop();
    settle();
    // Safari is in front with its windows still listed, pushed off the displays: the
    // desktop is what the user sees, so its window does not take the head, neither when the
    // list opens nor when the rescans that follow report back.
    const std::vector<std::uint32_t> order{m1, s1, k1, t1, s2};
    // Puts m1 ahead of s1 although Safari is in front, so an s1 at the head would show that the
    // front window was moved up.
    WindowStoreSeed::recency(macStore(program->desktop())) = Recency(order);
    hold();
    tab();
    run(0.01);
    ASSERT_TRUE(switcher.onDesktop());
    // No listed window is the current one over the shown desktop, so the selection starts on the
    // first row, not the second.
    EXPECT_EQ(switcher.index(), 0);
    run(0.2);
    EXPECT_EQ(ids(switcher.all()), order);
    EXPECT_EQ(macStore(program->desktop()).recency().ids, order);
    // Taken before release(), which closes the list.
    const std::uint32_t chosen = switcher.shown().at(static_cast<std::size_t>(switcher.index())).id;
    EXPECT_EQ(chosen, m1);
    release();
    run(3);
    const auto lines = sim.log().texts();
    // rfind() with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("open desktop=true ", 0) == 0;
    }));
    // The colon ends the number; without it, id 12 would also match a line about 123.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [chosen](const std::string& l) {
        return l.rfind("alone " + std::to_string(chosen) + ":", 0) == 0;
    }));
    EXPECT_FALSE(sim.showingDesktop());
    EXPECT_TRUE(inFront(chosen));
    // Open-alone focuses at its end; the commit itself never does.
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{chosen}));
}

TEST_F(SwitcherList, ShowDesktopWithoutDesktopAloneFocusesAsUsual) {
    // With the preference off, the shown desktop must not influence the opening: the pick goes
    // through one ordinary focus request.
    program->prefs.set(Prefs::Switch::desktopAlone, false);
    sim.showDesktop();
    settle();
    hold();
    tab();
    run(0.01);
    EXPECT_FALSE(switcher.onDesktop());
    release();
    run(3);
    const auto lines = sim.log().texts();
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("alone ", 0) == 0; }));
    EXPECT_EQ(focusRequests().size(), 1u);
}

TEST_F(SwitcherList, OpeningRescansAndAppendsAWindowTheStoreMissed) {
    SimAppSpec spec;
    spec.name = "미리보기";
    SimApp& preview = sim.launch(spec);
    // Set before settle(), so that it is in force when the store tries to observe the new
    // application.
    preview.observerCreateFails = true;  // no notification of it ever reaches the store
    settle();
    const WindowId missed = window(preview, "사진");
    settle();
    // Confirms the premise: the store does not know the window, so only the scan made on opening
    // can bring it in.
    ASSERT_EQ(macStore(program->desktop()).items().count(missed), 0u);

    openSticky();
    run(1);
    EXPECT_EQ(ids(switcher.all()), (std::vector<std::uint32_t>{s1, m1, k1, t1, s2, missed}));
    EXPECT_EQ(panel.tileIds(), ids(switcher.all()));
    EXPECT_EQ(selected(), m1);
}

TEST_F(SwitcherList, WithoutAMainScreenThePanelGoesOnTheFirstScreen) {
    sim.addDisplay(SimDisplaySpec{Rect(1440, 0, 1920, 1080)});
    sim.setMainDisplay(std::nullopt);
    openSticky();
    ASSERT_FALSE(panel.draws.empty());
    const Rect frame = panel.last().frame;
    // A panel centred on the second display would have its middle at 1440 + 960 = 2400.
    EXPECT_NEAR(frame.midX(), 720, 0.5);  // the first display's visible frame: 1440 × 875
    EXPECT_NEAR(frame.midY(), 437.5, 0.5);
    EXPECT_EQ(panel.tileIds(), ids(switcher.all()));
}

TEST_F(SwitcherList, AUserFocusIsCapturedOneSecondLater) {
    sim.settings.screenRecording = true;
    sim.focus(k1);  // no list open: only the focus report asks for an image
    run(0.9);
    EXPECT_TRUE(sim.capture().requests.empty());
    // Nothing at 0.9 s and one request by 1.4 s bracket the delay of one second.
    run(0.5);
    ASSERT_EQ(sim.capture().requests.size(), 1u);
    EXPECT_EQ(sim.capture().requests[0].windowID, k1);
}

TEST_F(SwitcherList, ThumbnailsReachOnlyTheTilesStillListed) {
    sim.settings.screenRecording = true;
    // Longer than the 0.2 s run below, so the search is typed while all images are still on their
    // way.
    sim.capture().captureLatency = 0.5;  // the user types before the images are in
    sim.minimize(t1);
    settle();
    hold();
    tab();
    run(0.2);  // shown: captures requested for the windows not minimised
    ASSERT_TRUE(panel.visible);
    std::vector<std::uint32_t> asked;
    for (const auto& r : sim.capture().requests) asked.push_back(r.windowID);
    // Both lists are sorted because the order of the captures is not part of what is tested.
    std::sort(asked.begin(), asked.end());
    std::vector<std::uint32_t> expected{s1, m1, k1, s2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(panel.images.empty());

    // Key 6 writes ㅋ on a Korean board, the first consonant of 카카오톡.
    press(6);  // z: only 카카오톡 is left
    run(1);
    ASSERT_EQ(panel.tileIds(), (std::vector<std::uint32_t>{k1}));
    ASSERT_FALSE(panel.images.empty());
    for (const auto& [id, image] : panel.images) EXPECT_EQ(id, k1);
    EXPECT_TRUE(program->images.contains(s1));  // cached all the same

    press(KeyTap::kDelete);  // back to every window: the tiles draw from the cache
    // 0.01 s is far below the capture latency of 0.5 s, so a preview seen now cannot come from a
    // new capture.
    run(0.01);
    ASSERT_EQ(panel.last().tiles.size(), 5u);
    EXPECT_TRUE(panel.last().tiles[0].preview);
    release();
    run(1);
}

TEST_F(SwitcherList, WithoutScreenRecordingNothingIsCaptured) {
    hold();
    tab();
    run(0.5);
    ASSERT_TRUE(panel.visible);
    EXPECT_TRUE(sim.capture().requests.empty());
    // Without the permission, not even the capturable content is asked for.
    EXPECT_EQ(sim.capture().contentRequests, 0);
    EXPECT_TRUE(panel.images.empty());
    for (const auto& tile : panel.last().tiles) {
        EXPECT_FALSE(tile.preview);
        EXPECT_TRUE(tile.icon);  // the application icon instead
    }
    release();
    run(1);
}

}  // namespace
}  // namespace pennik
