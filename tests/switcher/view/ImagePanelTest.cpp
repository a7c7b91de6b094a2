// The panel drawn off screen and shown as a picture through an overlay, with the real switcher
// on a simulated desktop; the pointer comes from the overlay.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <memory>

#include "app/Program.h"
#include "platform/sim/SimDesktop.h"
#include "switcher/view/FaceQueue.h"
#include "switcher/view/ImagePanel.h"
#include "switcher/view/TileView.h"
#include "switcher/view/ViewStyle.h"
#include "tests/qt/EventLoop.h"
#include "tests/switcher/view/FakeOverlay.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

using Kind = Overlay::Pointer::Kind;

// The toolkit's own device pixels per point (2 with QT_SCALE_FACTOR=2).
double qtWindowRatio() {
    return qApp->devicePixelRatio();
}

QImage renderAt(QWidget& w, qreal ratio) {
    QImage image(w.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return image;
}

class ImagePanelTest : public ::testing::Test {
  protected:
    SimDesktop sim;
    MacPlatform platform = sim.platform();
    FakeOverlay overlay;
    ImagePanel panel{platform.screens, overlay};
    std::unique_ptr<Program> program;

    void TearDown() override {
        if (program) {
            program->tap.stop();
            sim.dispatch().drain();
            program.reset();
        }
        flush();
    }
    static void flush() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void run(double seconds) {
        sim.dispatch().runFor(seconds);
        flush();
    }
    WindowId window(const std::string& app, const std::string& title) {
        SimAppSpec a;
        a.name = app;
        SimWindowSpec w;
        w.title = title;
        w.bounds = Rect(100, 100, 800, 600);
        return sim.open(sim.launch(a), w);
    }
    void launch() {
        program = std::make_unique<Program>(platform, panel, MacDesktop::maker(platform));
        ASSERT_TRUE(program->launch());
        sim.dispatch().runUntilIdle(30);
    }
    void press(std::int64_t code) {
        sim.keys().keyDown(code);
        sim.keys().keyUp(code);
    }
    // ⌃⌘Tab: shown at once and open until picked or cancelled.
    void openSticky(std::uint64_t more = 0) {
        sim.keys().flagsChanged(kFlagCommand | kFlagControl | more);
        press(KeyTap::kTab);
        sim.keys().flagsChanged(0);
        run(0.01);
        ASSERT_TRUE(panel.isVisible());
        ASSERT_TRUE(overlay.isShown());
    }
    QWidget& qtWindow() { return *panel.inner().window(); }
    TileView* tile(WindowId id) { return panel.inner().tile(id); }
    // A point of a tile in points from the picture's top-left.
    QPointF onPicture(TileView* t, QPointF at) { return t->mapTo(&qtWindow(), at); }
    QPointF centreOf(TileView* t) {
        return onPicture(t, QPointF(t->width() / 2.0, t->height() / 2.0));
    }
    std::vector<std::uint32_t> focusRequests() const {
        std::vector<std::uint32_t> out;
        for (const auto& r : sim.requests(SimRequest::Kind::setFront)) out.push_back(r.window);
        return out;
    }
    // The picture's colour at a point, taken in the middle of its device pixel.
    QRgb pixelAt(QPointF at) const {
        const QImage p = overlay.picture();
        return p.pixel(static_cast<int>(at.x() * overlay.shownScale + 0.5),
                       static_cast<int>(at.y() * overlay.shownScale + 0.5));
    }
};

TEST_F(ImagePanelTest, ThePictureIsThePanelAtTheOverlaysScaleAndNoToolkitWindowShows) {
    const WindowId a = window("메모", "할 일");
    window("Mail", "Inbox");
    window("메모", "장보기");
    launch();
    // At the toolkit's own ratio the picture is exactly what the toolkit grabs of the window;
    // at another, what it renders at that ratio.
    for (const double scale : {qtWindowRatio(), 2.0, 1.5}) {
        SCOPED_TRACE(scale);
        overlay.scale = scale;
        openSticky();
        QWidget& w = qtWindow();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(!w.windowHandle() || !w.windowHandle()->isVisible());
        EXPECT_EQ(overlay.frame, panel.inner().frame());
        EXPECT_EQ(overlay.frame.width(), w.width());
        EXPECT_EQ(overlay.shownScale, scale);
        ASSERT_EQ(overlay.image.width, std::lround(w.width() * scale));
        ASSERT_EQ(overlay.image.height, std::lround(w.height() * scale));
        const QImage picture = overlay.picture();
        const QImage own =
            scale == w.devicePixelRatioF()
                ? w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
                : renderAt(w, scale);
        ASSERT_EQ(own.size(), picture.size());
        EXPECT_TRUE(samePicture(own, picture));
        // The rounded corners stay clear, the fill is nearly opaque where the overlay shows it.
        EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0);
        EXPECT_GE(qAlpha(picture.pixel(picture.width() / 2, picture.height() - 4)), 240);
        EXPECT_NE(tile(a), nullptr);
        press(KeyTap::kEscape);
        run(0.01);
        EXPECT_FALSE(overlay.isShown());
        EXPECT_FALSE(panel.isVisible());
    }
    // A panel's worth of pixels is let go of soon after.
    EXPECT_TRUE(panel.holdsPicture());
    EXPECT_TRUE(runUntil([this] { return !panel.holdsPicture(); }, 5));
}

TEST_F(ImagePanelTest, ASelectionMovedIsOneNewPictureWithTheHighlightMoved) {
    window("메모", "할 일");
    window("Mail", "Inbox");
    window("메모", "장보기");
    launch();
    overlay.scale = 2;
    openSticky();
    const std::vector<TileView*> tiles = panel.inner().tiles();
    ASSERT_EQ(tiles.size(), 3u);
    const int from = program->switcher.index();
    const int to = (from + 1) % 3;
    const QColor accent = ViewStyle::accent(ViewStyle::Appearance::dark);
    // Inside the 3-point border at the middle of the tile's left edge.
    auto onBorder = [&](int i) {
        TileView* t = tiles[static_cast<std::size_t>(i)];
        return QColor(pixelAt(onPicture(t, QPointF(1.5, t->height() / 2.0))));
    };
    EXPECT_EQ(onBorder(from), accent);
    EXPECT_NE(onBorder(to), accent);
    // What the toolkit does once after a showing, done.
    ASSERT_TRUE(runUntil([] { return FaceQueue::shared().idle(); }));
    flush();

    const int shows = overlay.shows;
    press(KeyTap::kTab);
    run(0.01);
    EXPECT_EQ(overlay.shows, shows + 1);  // the switcher's changes of one key go in one picture
    EXPECT_EQ(program->switcher.index(), to);
    EXPECT_NE(onBorder(from), accent);
    EXPECT_EQ(onBorder(to), accent);
    // Drawn anew where the two tiles are only, and the same as drawing it all.
    ASSERT_TRUE(overlay.changed);
    const QRect both = tiles[static_cast<std::size_t>(from)]->geometry().united(
        tiles[static_cast<std::size_t>(to)]->geometry());
    EXPECT_LE(overlay.changed->width(), both.width());
    EXPECT_LE(overlay.changed->height(), both.height());
    EXPECT_TRUE(samePicture(overlay.picture(), renderAt(qtWindow(), 2)));
    // Nothing changed: no new picture.
    run(0.1);
    EXPECT_EQ(overlay.shows, shows + 1);
}

TEST_F(ImagePanelTest, AClickOnATilePicksItAndHidesThePicture) {
    const WindowId a = window("메모", "할 일");
    window("Mail", "Inbox");
    launch();
    openSticky();
    TileView* t = tile(a);
    ASSERT_NE(t, nullptr);
    overlay.click(centreOf(t));
    run(1);
    EXPECT_FALSE(program->switcher.isOpen());
    EXPECT_EQ(focusRequests(), (std::vector<std::uint32_t>{a}));
    EXPECT_FALSE(overlay.isShown());

    // A press that leaves the tile before it comes up picks nothing; nor does a release whose
    // press went elsewhere.
    openSticky();
    t = tile(a);
    overlay.pointer(Kind::enter, centreOf(t));
    overlay.pointer(Kind::press, centreOf(t), 1);
    overlay.pointer(Kind::move, QPointF(2, 2));
    overlay.pointer(Kind::release, QPointF(2, 2), 1);
    overlay.pointer(Kind::move, centreOf(t));
    overlay.pointer(Kind::release, centreOf(t), 1);
    run(0.5);
    EXPECT_TRUE(program->switcher.isOpen());
    EXPECT_EQ(focusRequests().size(), 1u);
}

TEST_F(ImagePanelTest, HoverShowsTheCloseMarkAndAClickOnItOrTheMiddleButtonCloses) {
    const WindowId a = window("메모", "할 일");
    const WindowId b = window("메모", "장보기");
    window("Mail", "Inbox");
    launch();
    openSticky();
    TileView* t = tile(a);
    ASSERT_NE(t, nullptr);
    const QPointF mark = onPicture(t, t->layout().closeMark.center());
    const QRgb before = pixelAt(mark);
    const int shows = overlay.shows;
    overlay.pointer(Kind::enter, centreOf(t));
    run(0.01);
    EXPECT_TRUE(t->hovering());
    EXPECT_EQ(overlay.shows, shows + 1);
    EXPECT_NE(pixelAt(mark), before);  // the × instead of the number
    // Moving within the tile changes nothing that shows.
    overlay.pointer(Kind::move, centreOf(t) + QPointF(3, 2));
    run(0.01);
    EXPECT_EQ(overlay.shows, shows + 1);
    // Onto the mark: it turns red.
    overlay.pointer(Kind::move, mark);
    run(0.01);
    EXPECT_TRUE(t->onCloseMark());
    EXPECT_EQ(QColor(pixelAt(mark + QPointF(-8, -8))), ViewStyle::red(ViewStyle::Appearance::dark));
    EXPECT_TRUE(
        samePicture(overlay.picture(), renderAt(qtWindow(), 1)));  // drawn anew where it changed
    // Off the panel's tiles: the hover goes.
    overlay.pointer(Kind::leave, QPointF(-1, -1));
    run(0.01);
    EXPECT_FALSE(t->hovering());

    overlay.click(mark);
    run(1.5);
    EXPECT_EQ(sim.findWindow(a), nullptr);
    EXPECT_TRUE(program->switcher.isOpen());
    ASSERT_NE(tile(b), nullptr);
    overlay.click(centreOf(tile(b)), 2);
    run(1.5);
    EXPECT_EQ(sim.findWindow(b), nullptr);
    EXPECT_TRUE(focusRequests().empty());
}

TEST_F(ImagePanelTest, ThumbnailsShowAndTheirGoodCopiesFollowWhenTheFaceQueueHasThem) {
    sim.settings.screenRecording = true;
    sim.capture().captureLatency = 0.2;
    const WindowId a = window("메모", "할 일");
    window("Mail", "Inbox");
    launch();
    overlay.scale = 2;
    openSticky();
    ASSERT_FALSE(tile(a)->hasPreview());
    const QImage icons = overlay.picture();
    run(1);
    ASSERT_TRUE(tile(a)->hasPreview());
    EXPECT_FALSE(samePicture(overlay.picture(), icons));
    // The first frame of a thumbnail is a quick sampling; the face queue paints the good copy
    // later, on its own turns of the event loop, and the picture follows.
    ASSERT_TRUE(runUntil([] { return FaceQueue::shared().idle(); }));
    EXPECT_TRUE(
        runUntil([this] { return samePicture(overlay.picture(), renderAt(qtWindow(), 2)); }, 2));
}

TEST_F(ImagePanelTest, TheWheelScrollsATallList) {
    sim.removeDisplay(sim.displays().front());
    sim.setMainDisplay(sim.addDisplay(SimDisplaySpec{Rect(0, 0, 1000, 600)}));
    for (int i = 0; i < 40; ++i) window("메모", "문서 " + std::to_string(i));
    launch();
    openSticky();
    QScrollBar* bar = panel.inner().scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    const QImage top = overlay.picture();
    const QPointF inside = centreOf(panel.inner().tiles()[4]);
    overlay.pointer(Kind::enter, inside);
    overlay.pointer(Kind::scroll, inside, 0, 15);  // a notch down
    run(0.01);
    EXPECT_GT(bar->value(), 0);
    EXPECT_FALSE(samePicture(overlay.picture(), top));
    overlay.pointer(Kind::scroll, inside, 0, -150);
    run(0.01);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace pennik
