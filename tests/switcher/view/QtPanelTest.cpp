/*
 * Drives the Qt panel as a user would and checks the widgets that result: their geometry, text,
 * pixels, paint counts and lifetime. Apps and windows are set up on a simulated desktop, the
 * program is launched, and keys or clicks reach either the simulation or a widget directly.
 * Simulated time moves only when a test runs the dispatcher, so most key presses are followed by a
 * short run, which also delivers Qt's posted events and deferred deletions. Tile pointers and
 * counts read before such a run may be out of date after it.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QWindow>

#include <map>
#include "switcher/view/FaceQueue.h"
#include "switcher/view/OverlayScrollBar.h"
#include "switcher/view/QtGeometry.h"
#include "windows/MacDesktop.h"

#include "tests/qt/EventLoop.h"
#include "tests/switcher/view/PanelFixture.h"

namespace pennik {
namespace {

TEST_F(PanelTest, TheWindowLandsWhereTheScreenSays) {
    // One 800 × 600 window: a panel of 269.33 × 242 points in the middle of
    // the visible frame (the menu bar's 25 points left out at the top).
    struct Case {
        const char* name;
        std::optional<Rect> extra;  // another display, made the main one
        QRect expected;             // Qt's global coordinates: top left of the first screen
    };
    // The panel is centred in the visible frame. For the second case the left edge is 1440 + (1920
    // − 269.33) / 2 = 2265.33, so 2265. The top is 300 + 25 + (1055 − 242) / 2 = 731.5, expected
    // as 732.
    const std::vector<Case> cases{
        {"the first screen", std::nullopt, QRect(585, 341, 269, 242)},
        {"off the origin, right of and lower than the first", Rect(1440, 300, 1920, 1080),
         QRect(2265, 732, 269, 242)},
        {"above the first", Rect(0, -1080, 1920, 1080), QRect(825, -649, 269, 242)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own desktop, panel and program in place of the fixture's, so displays
        // added by one case do not reach the next. The program is declared last and so destroyed
        // first, while the panel and platform it refers to still exist.
        SimDesktop desk;
        MacPlatform p = desk.platform();
        QtPanel qt(p.screens);
        // The display is added after the panel was made, so the panel has to follow the screens as
        // they are when it is shown, not as they were at construction.
        if (c.extra) desk.setMainDisplay(desk.addDisplay(SimDisplaySpec{*c.extra}));
        SimAppSpec spec;
        spec.name = "메모";
        SimWindowSpec w;
        w.title = "할 일";
        // The window lies 50 points inside the display that the panel is expected on.
        w.bounds = c.extra ? Rect(c.extra->minX() + 50, c.extra->minY() + 50, 800, 600)
                           : Rect(100, 100, 800, 600);
        desk.open(desk.launch(spec), w);
        Program program(p, qt, MacDesktop::maker(p));
        ASSERT_TRUE(program.launch());
        desk.dispatch().runUntilIdle(30);
        // The same keys as openSticky, spelled out because that helper works on the fixture's own
        // desktop.
        desk.keys().flagsChanged(kCmd | kCtrl);
        desk.keys().keyDown(KeyTap::kTab);
        desk.keys().keyUp(KeyTap::kTab);
        desk.dispatch().runFor(0.01);
        ASSERT_TRUE(qt.isVisible());
        EXPECT_EQ(qt.window()->geometry(), c.expected);
        EXPECT_EQ(qt.window()->mapToGlobal(QPoint(0, 0)), c.expected.topLeft());
        // The native window is checked as well as the widget, since the two keep separate
        // geometries.
        ASSERT_NE(qt.window()->windowHandle(), nullptr);
        EXPECT_EQ(qt.window()->windowHandle()->geometry(), c.expected);
        // The fixture's TearDown does this for its own program only. The tap is stopped and queued
        // work drained before the program goes out of scope at the end of the pass.
        program.tap.stop();
        desk.dispatch().drain();
    }
    flush();
}

TEST_F(PanelTest, AFloatingToolWindowThatNeverTakesFocus) {
    window(app("메모"), "할 일");
    launch();
    openSticky();
    QWidget* w = panel.window();
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint));
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);

    // The backdrop: rounded corners left clear, the border and the dark fill.
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so the corners could not be checked for clearness
    // without this fill.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out of the
    // picture.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, 0)), 0);
    EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() - 5)), 80);
}

TEST_F(PanelTest, TilesAtTheModelsFramesReusedByIdAndDroppedOnHide) {
    SimApp& memo = app("메모");
    SimApp& mail = app("Mail");
    const WindowId a = window(memo, "할 일");
    const WindowId b = window(mail, "Inbox");
    const WindowId c = window(memo, "장보기", Rect(0, 0, 400, 600));
    launch();
    openSticky();
    // The window opened last comes first in the list.
    ASSERT_EQ(tileIds(), (std::vector<std::uint32_t>{c, b, a}));
    const Grid& grid = program->switcher.grid();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(panel.tiles()[i]->geometry(), QtGeometry::fromTopDown(grid.frames()[i]));
    EXPECT_EQ(panel.window()->width(), std::lround(grid.size().width));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(panel.tiles()[i]->isSelected(), static_cast<int>(i) == program->switcher.index());
    EXPECT_EQ(panel.tiles()[0]->title(), QString::fromUtf8("장보기"));
    EXPECT_EQ(panel.tiles()[0]->accessibleName(), QString::fromUtf8("메모, 장보기"));

    // A QPointer turns null when its object is destroyed. That tells a tile that was kept from a
    // new one made for the same window, which a raw pointer could not do reliably.
    QPointer<TileView> kept = panel.tile(a);
    QPointer<TileView> gone = panel.tile(b);
    type("ap");  // ㅁㅔ: 메모's windows only
    run(0.01);
    ASSERT_EQ(tileIds(), (std::vector<std::uint32_t>{c, a}));
    EXPECT_EQ(panel.tile(a), kept.data());
    EXPECT_TRUE(gone.isNull());
    // This tile was third, after the windows 장보기 and Inbox. With Inbox filtered out it is second,
    // so a reused tile must still take a new number.
    EXPECT_EQ(panel.tiles()[1]->number(), "2");  // counted over the shown tiles

    press(KeyTap::kEscape);
    run(0.01);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.tiles().empty());
    EXPECT_TRUE(kept.isNull());
}

TEST_F(PanelTest, OnlyTilesWhoseLookChangedArePaintedAgain) {
    SimApp& mail = app("Mail");
    std::vector<WindowId> inbox;
    for (int i = 0; i < 11; ++i) inbox.push_back(window(mail, "Inbox " + std::to_string(i)));
    window(app("Notes"), "zzz");  // in front: first in the list
    launch();
    openSticky();
    ASSERT_EQ(panel.tiles().size(), 12u);
    // Grabbing the window makes the tiles paint, which gives the baseline of one painted face
    // each.
    panel.window()->grab();
    auto faces = [this] {
        std::map<std::uint32_t, int> out;
        for (TileView* t : panel.tiles()) out[t->id()] = t->facesPainted();
        return out;
    };
    const std::map<std::uint32_t, int> first = faces();
    for (const auto& [id, n] : first) ASSERT_EQ(n, 1) << id;

    // Tab: the selection moves on by one, and only the two tiles it leaves and reaches change.
    const auto from = static_cast<std::size_t>(program->switcher.index());
    // Guards the lookup of from + 1 below: the selection must not be on the last tile, where Tab
    // would wrap.
    ASSERT_LT(from + 1, panel.tiles().size());
    press(KeyTap::kTab);
    run(0.01);
    panel.window()->grab();
    std::map<std::uint32_t, int> now = faces();
    int repainted = 0;
    for (const auto& [id, n] : now) repainted += n - first.at(id);
    // The sum over the whole list shows that no third tile was painted. The next two lines show
    // which two were.
    EXPECT_EQ(repainted, 2);
    EXPECT_EQ(now.at(panel.tiles()[from]->id()), 2);
    EXPECT_EQ(now.at(panel.tiles()[from + 1]->id()), 2);

    // "i" leaves Mail's windows only: the last two move up a place and keep their look
    // (no number either way), so they are drawn again without being painted again.
    TileView* last = panel.tiles()[11];
    const QRect before = last->geometry();
    const std::map<std::uint32_t, int> beforeTyping = faces();
    type("i");
    run(0.01);
    ASSERT_EQ(panel.tiles().size(), 11u);
    ASSERT_EQ(panel.tiles()[10], last);
    EXPECT_NE(last->geometry(), before);
    panel.window()->grab();
    // This tile moved from the eleventh place to the tenth, and the last from the twelfth to the
    // eleventh. The one before them moved from tenth to ninth and gained the number 9, so it is
    // left out of the check.
    EXPECT_EQ(panel.tiles()[9]->facesPainted(), beforeTyping.at(panel.tiles()[9]->id()));
    EXPECT_EQ(last->facesPainted(), beforeTyping.at(last->id()));
}

TEST_F(PanelTest, WhileTheListWaitsToBeShownEveryFaceIsPaintedAndTheFirstFrameCopiesThem) {
    SimApp& mail = app("Mail");
    for (int i = 0; i < 6; ++i) window(mail, "Inbox " + std::to_string(i));
    launch();
    // Turns the posted events without advancing simulated time, so the faces can be finished while
    // the panel's delay is still pending. The limit of 1000 turns makes a queue that never empties
    // fail the test instead of hanging it.
    auto turnsUntilIdle = [] {
        for (int turn = 0; turn < 1000 && !FaceQueue::shared().idle(); ++turn) flush();
        return FaceQueue::shared().idle();
    };

    // A quick tap: the release goes before the preparation, which finds the list gone.
    hold();
    press(KeyTap::kTab);
    release();
    // Longer than the delay before a held list appears, so a showing left over from the tap would
    // be caught here.
    run(0.2);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.tiles().empty());

    hold();
    press(KeyTap::kTab);
    // Without Control the list opens after a delay: the tiles exist at 0.01 s, but the panel
    // becomes visible only during the further 0.1 s run below.
    run(0.01);
    EXPECT_FALSE(panel.isVisible());
    ASSERT_EQ(panel.tiles().size(), 6u);
    ASSERT_TRUE(turnsUntilIdle());
    for (TileView* t : panel.tiles()) {
        EXPECT_TRUE(t->faceCurrent()) << t->id();
        EXPECT_EQ(t->facesPainted(), 1) << t->id();
    }
    run(0.1);
    ASSERT_TRUE(panel.isVisible());
    // Exposure comes from the window system through the real event loop, which simulated time does
    // not drive.
    ASSERT_TRUE(runUntil([this] { return panel.window()->windowHandle()->isExposed(); }));
    // repaint() paints at once, where update() would only schedule it. The counts staying at 1
    // show that the frame used the faces prepared earlier.
    panel.window()->repaint();  // the first frame on screen
    for (TileView* t : panel.tiles()) EXPECT_EQ(t->facesPainted(), 1) << t->id();

    release();
    run(0.01);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.tiles().empty());
}

TEST_F(PanelTest, NoMatchShowsTheSmallPanelWithBothLabelsInTheirBands) {
    window(app("메모"), "할 일");
    launch();
    openSticky();
    type("xq");
    run(0.01);
    EXPECT_EQ(panel.window()->size(), QSize(360, 120));
    EXPECT_TRUE(panel.tiles().empty());
    EXPECT_TRUE(panel.emptyLabel()->isVisible());
    EXPECT_EQ(panel.emptyLabel()->text(), QString::fromUtf8("찾는 창이 없습니다"));
    EXPECT_EQ(panel.emptyLabel()->geometry(), QRect(0, 60, 360, 20));  // 40 to 60 above the bottom
    EXPECT_TRUE(panel.searchLabel()->isVisible());
    EXPECT_EQ(panel.searchLabel()->geometry(), QRect(0, 18, 360, 20));  // 18 to 38 below the top
    EXPECT_EQ(panel.searchLabel()->text(), QString::fromUtf8("ㅌㅂ  ·  xq"));

    // Some text is drawn in both bands.
    QImage image(panel.window()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    panel.window()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Looks for one pixel brighter than the dark fill in the middle columns, 100 to 259 of 360,
    // within the given rows. The bottom row is excluded, so 18 to 38 covers exactly the label's 20
    // rows.
    auto inked = [&image](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 100; x < 260; ++x)
                if (qGray(image.pixel(x, y)) > 110) return true;
        return false;
    };
    EXPECT_TRUE(inked(18, 38));
    EXPECT_TRUE(inked(60, 80));
    // The rows between the labels must stay blank; otherwise a bright backdrop would pass the two
    // checks above without any text.
    EXPECT_FALSE(inked(40, 56));
}

TEST_F(PanelTest, ANarrowMatchGetsTheSearchWidthWithItsTileCentred) {
    SimApp& memo = app("메모");
    window(memo, "안녕", Rect(0, 0, 200, 1000));
    window(app("Mail"), "Inbox");
    launch();
    openSticky();
    // These keys spell 안녕 on the two-set Korean keyboard, and the label lists the letters one by
    // one.
    type("dkssud");
    run(0.01);
    EXPECT_EQ(panel.searchLabel()->text(), QString::fromUtf8("ㅇㅏㄴㄴㅕㅇ  ·  dkssud"));
    ASSERT_EQ(panel.tiles().size(), 1u);
    EXPECT_EQ(panel.window()->width(), 260);
    const QRect tile = panel.tiles()[0]->geometry();
    // QRect::center() works on whole pixels and the right edge is left + width − 1, hence the
    // added half. A tile at 80 that is 100 wide reports 129, so 129.5 here, within half a point of
    // 130.
    EXPECT_NEAR(tile.center().x() + 0.5, 130, 0.5);
}

TEST_F(PanelTest, ATallListScrollsTheSelectionIntoViewWithTwentyPointsToSpare) {
    // A display 600 points high leaves 575 under the menu bar, and 84% of that is 483, far too
    // little for forty tiles.
    sim.removeDisplay(sim.displays().front());
    sim.setMainDisplay(sim.addDisplay(SimDisplaySpec{Rect(0, 0, 1000, 600)}));
    SimApp& memo = app("메모");
    for (int i = 0; i < 40; ++i) window(memo, "문서 " + std::to_string(i));
    launch();
    openSticky(kShift);  // the last tile is selected first
    const int height = panel.window()->height();
    EXPECT_EQ(height, std::lround(575 * 0.84));
    ASSERT_EQ(panel.tiles().size(), 40u);
    // Qt's own bar stays hidden but still holds the scroll position, so the test reads the offset
    // from it.
    QScrollBar* bar = panel.scrollArea()->verticalScrollBar();
    EXPECT_FALSE(bar->isVisible());  // the overlay bar instead
    EXPECT_TRUE(panel.scrollBar()->isVisible());
    const QRect last = panel.tiles().back()->geometry();
    // QRect::bottom() is top + height − 1, so 1 is added to get the real lower edge. A lower edge
    // at 2000 would give 2000 + 20 − 483 = 1537. Equalling the maximum as well means that the
    // content ends 20 points below the last row.
    EXPECT_EQ(bar->value(), last.bottom() + 1 + 20 - height);
    EXPECT_EQ(bar->value(), bar->maximum());

    press(KeyTap::kTab);  // wraps to the first
    run(0.01);
    EXPECT_EQ(bar->value(), 0);
    press(KeyTap::kUpArrow);  // the row above wraps to the last row
    run(0.01);
    // The tile reached need not be the last one, so its index is taken from the switcher.
    const QRect up = panel.tiles()[static_cast<std::size_t>(program->switcher.index())]->geometry();
    EXPECT_EQ(bar->value(), up.bottom() + 1 + 20 - height);
    press(KeyTap::kEscape);
    run(0.01);
}

TEST_F(PanelTest, NumbersOnTheFirstNineTilesOnly) {
    SimApp& memo = app("메모");
    for (int i = 0; i < 11; ++i) window(memo, "문서 " + std::to_string(i));
    launch();
    openSticky();
    ASSERT_EQ(panel.tiles().size(), 11u);
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_EQ(panel.tiles()[i]->number(), i < 9 ? QString::number(i + 1) : QString());
}

TEST_F(PanelTest, ALateThumbnailReplacesTheBigIconWithTheCachedPixels) {
    sim.settings.screenRecording = true;
    // The latency outlasts the 0.01 s that openSticky runs, so the tile is first seen with its
    // icon.
    sim.capture().captureLatency = 0.5;
    const WindowId a = window(app("메모"), "할 일");
    const WindowId b = window(app("Mail"), "Inbox");
    launch();
    openSticky();
    ASSERT_NE(panel.tile(a), nullptr);
    EXPECT_FALSE(panel.tile(a)->hasPreview());
    const QImage before = panel.tile(a)->grab().toImage();
    run(1);
    ASSERT_TRUE(panel.tile(a)->hasPreview());
    ASSERT_TRUE(panel.tile(b)->hasPreview());
    const auto cached = program->images.get(a);
    ASSERT_TRUE(cached);
    // Compares addresses, not colours: the tile must draw from the cache's own buffer, and a copy
    // with equal pixels would fail.
    EXPECT_EQ(panel.tile(a)->previewImage().constBits(),
              reinterpret_cast<const uchar*>(cached->pixels->data()));
    EXPECT_NE(panel.tile(a)->grab().toImage(), before);
}

TEST_F(PanelTest, AClickOutsideClosesTheListAndAClickOnATilePicks) {
    SimApp& memo = app("메모");
    const WindowId a = window(memo, "할 일");
    const WindowId b = window(memo, "장보기");
    launch();
    openSticky();
    EXPECT_EQ(sim.mouse().monitorCount(), 1u);
    // On the panel: the panel's, not the monitor's.
    const Rect vf = platform.screens.mainScreen()->visibleFrame;
    EXPECT_FALSE(sim.mouse().click(Point{vf.midX(), vf.midY()}));
    run(0.01);
    EXPECT_TRUE(program->switcher.isOpen());

    TileView* tile = panel.tile(a);
    ASSERT_NE(tile, nullptr);
    // Sent straight to the widget, so the simulated mouse and its monitor take no part.
    click(tile, QPointF(tile->width() / 2.0, tile->height() / 2.0));
    run(1);
    EXPECT_FALSE(program->switcher.isOpen());
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{a}));
    // The monitor lives only as long as the list is open.
    EXPECT_EQ(sim.mouse().monitorCount(), 0u);

    openSticky();
    EXPECT_TRUE(sim.mouse().click(Point{5, 5}, SimMouseMonitor::Button::right));
    run(0.01);
    EXPECT_FALSE(program->switcher.isOpen());
    EXPECT_FALSE(panel.isVisible());
    // Still the one request from the pick above: closing by an outside click focuses nothing.
    EXPECT_EQ(focusRequests().size(), 1u);
    (void)b;
}

TEST_F(PanelTest, TheCloseMarkAndTheMiddleButtonCloseTheWindow) {
    SimApp& memo = app("메모");
    const WindowId a = window(memo, "할 일");
    const WindowId b = window(memo, "장보기");
    launch();
    openSticky();
    TileView* tile = panel.tile(a);
    ASSERT_NE(tile, nullptr);
    // The mark's position is in the tile's own coordinates. No enter or move event comes first, so
    // the mark has to work without hovering.
    click(tile, tile->layout().closeMark.center());
    run(1.5);
    EXPECT_EQ(sim.findWindow(a), nullptr);
    EXPECT_EQ(tileIds(), (std::vector<std::uint32_t>{b}));
    // A point away from the mark: the middle button closes from the tile's body too.
    click(panel.tile(b), QPointF(40, 60), Qt::MiddleButton);
    run(1.5);
    EXPECT_EQ(sim.findWindow(b), nullptr);
    // With its last window closed the list has nothing left and closes itself.
    EXPECT_FALSE(program->switcher.isOpen());
    EXPECT_TRUE(focusRequests().empty());
}

}  // namespace
}  // namespace pennik
