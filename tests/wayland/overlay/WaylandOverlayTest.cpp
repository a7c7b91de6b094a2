// The panel's overlay on a real sway: the picture where it was asked for, at the output's
// scale, gone when hidden, and the seat's pointer on it.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "platform/qt/QtDispatch.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandOverlay.h"
#include "platform/wayland/WaylandScreens.h"
#include "tests/wayland/fixture/Screenshot.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/TestWindow.h"
#include "tests/wayland/fixture/VirtualPointer.h"

namespace pennik {
namespace {

using wltest::Screenshot;
using wltest::SwayHeadless;
using wltest::TestWindow;

constexpr std::uint32_t kBehind = 0x00ff00;   // the window under the overlay
constexpr std::uint32_t kPicture = 0x3366cc;  // the picture, opaque
constexpr std::uint32_t kStripe = 0xcc3333;   // every other device pixel column

// sway with one green window filling its output, and the program's side of it: the
// connection, the screens and the overlay.
class WaylandOverlayTest : public ::testing::Test {
  protected:
    QtDispatch dispatch;
    std::unique_ptr<SwayHeadless> sway;
    std::unique_ptr<TestWindow> behind;
    std::unique_ptr<WaylandConnection> connection;
    std::unique_ptr<WaylandScreens> screens;
    std::unique_ptr<WaylandOverlay> overlay;

    void start(std::vector<std::string> config = {}) {
        std::string why;
        sway = SwayHeadless::start({.config = std::move(config)}, &why);
        ASSERT_TRUE(sway) << why;
        behind =
            TestWindow::open(*sway, {.appId = "behind", .title = "뒤", .color = "00ff00"}, &why);
        ASSERT_TRUE(behind) << why;
        connection = WaylandConnection::open(dispatch, sway->socketPath(), &why);
        ASSERT_TRUE(connection) << why;
        screens = std::make_unique<WaylandScreens>(*connection);
        overlay = std::make_unique<WaylandOverlay>(*connection, *screens);
        ASSERT_TRUE(until([&] { return shot() && shot()->at(5, 5) == kBehind; }));
    }
    void TearDown() override {
        overlay.reset();
        screens.reset();
        connection.reset();
    }

    // Runs the compositor's events until `done` holds, at most `bound` seconds.
    bool until(const std::function<bool()>& done, double bound = 5) {
        return sway->waitFor(
            [&] {
                if (connection) connection->roundtrip();
                QCoreApplication::processEvents();
                return done();
            },
            bound);
    }
    std::optional<Screenshot> shot() {
        std::string why;
        auto s = Screenshot::take(*sway, &why);
        EXPECT_TRUE(s) << why;
        return s;
    }
    // The picture's frame in the program's screen coordinates, from compositor coordinates.
    Rect frameAt(int x, int y, int w, int h) { return screens->fromCompositor(Rect(x, y, w, h)); }

    // A w × h point picture at `scale`: kPicture, its top-left 10 × 10 points clear, and in
    // its bottom row of points a stripe on every other device pixel column.
    static Image picture(int w, int h, int scale) {
        const int pw = w * scale, ph = h * scale;
        auto pixels = std::make_shared<std::vector<std::uint32_t>>(
            static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0xff000000u | kPicture);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                auto& p = (*pixels)[static_cast<std::size_t>(y * pw + x)];
                if (x < 10 * scale && y < 10 * scale) p = 0;
                if (y >= (h - 1) * scale && x % 2 == 0) p = 0xff000000u | kStripe;
            }
        return Image{pw, ph, pixels};
    }
};

TEST_F(WaylandOverlayTest, ThePictureShowsWhereAskedOnTheOutputThatHoldsItAndHidingLeavesNothing) {
    start();
    ASSERT_TRUE(sway->ipc("create_output"));  // a second output, right of the first
    ASSERT_TRUE(sway->ipc("output HEADLESS-2 resolution 1280x720 position 1280 0"));
    ASSERT_TRUE(until([&] {
        return connection->outputs().size() == 2 &&
               connection->outputs()[1].logical.width() == 1280;
    }));
    const Rect second = connection->outputs()[1].logical;
    ASSERT_GE(second.minX(), 1280);
    // Green behind on the second as well.
    ASSERT_TRUE(sway->ipc("focus output HEADLESS-2"));
    std::string why;
    auto onSecond =
        TestWindow::open(*sway, {.appId = "second", .title = "둘째", .color = "00ff00"}, &why);
    ASSERT_TRUE(onSecond) << why;
    struct Case {
        const char* name;
        int x, y;  // compositor coordinates
    };
    for (const Case& c : {Case{"on the first output", 100, 50},
                          Case{"on the second", static_cast<int>(second.minX()) + 300, 200}}) {
        SCOPED_TRACE(c.name);
        const Rect frame = frameAt(c.x, c.y, 200, 100);
        EXPECT_EQ(overlay->scaleAt(frame), 1);
        overlay->show(picture(200, 100, 1), frame, 1);
        EXPECT_TRUE(overlay->isShown());
        std::optional<Screenshot> s;
        ASSERT_TRUE(until([&] { return (s = shot()) && s->at(c.x + 100, c.y + 50) == kPicture; }));
        EXPECT_EQ(s->at(c.x + 199, c.y + 99 - 1), kPicture);  // its last pixel
        EXPECT_EQ(s->at(c.x + 200, c.y + 50), kBehind);       // just right of it
        EXPECT_EQ(s->at(c.x + 100, c.y + 100), kBehind);      // just below it
        EXPECT_EQ(s->at(c.x + 2, c.y + 2), kBehind);          // through its clear corner
        overlay->hide();
        EXPECT_FALSE(overlay->isShown());
        ASSERT_TRUE(until([&] { return (s = shot()) && s->at(c.x + 100, c.y + 50) == kBehind; }));
        EXPECT_EQ(s->countOther({kBehind}), 0u);
    }
}

TEST_F(WaylandOverlayTest, BuffersAreReusedOnceReleasedAndGoWhenHidden) {
    start();
    const Rect frame = frameAt(100, 50, 200, 100);
    overlay->show(picture(200, 100, 1), frame, 1);
    ASSERT_TRUE(until([&] { return overlay->commits() == 1; }));
    // Pictures in a row, each after the compositor had the one before: a few buffers serve.
    for (int i = 0; i < 10; ++i) {
        overlay->show(picture(200, 100, 1), frame, 1);
        connection->roundtrip();
    }
    EXPECT_EQ(overlay->commits(), 11u);
    EXPECT_LE(overlay->buffersMade(), 3u);
    // Pictures faster than it lets go of them (no event read in between): none is drawn into
    // a buffer it holds, and the last one waits for a buffer once they are all held.
    const std::uint64_t committed = overlay->commits();
    for (std::size_t i = 0; i <= WaylandOverlay::kMaxBuffers; ++i)
        overlay->show(picture(200, 100, 1), frame, 1);
    EXPECT_EQ(overlay->buffersAlive(), WaylandOverlay::kMaxBuffers);
    const std::uint64_t burst = overlay->commits();
    EXPECT_LT(burst, committed + WaylandOverlay::kMaxBuffers + 1);
    // The last picture, once the compositor let go of one.
    ASSERT_TRUE(until([&] { return overlay->commits() == burst + 1; }));
    overlay->hide();
    EXPECT_EQ(overlay->buffersAlive(), 0u);

    // Shown again: a new surface, where it is asked for.
    overlay->show(picture(200, 100, 1), frame, 1);
    std::optional<Screenshot> s;
    ASSERT_TRUE(until([&] { return (s = shot()) && s->at(200, 100) == kPicture; }));
}

TEST_F(WaylandOverlayTest, APictureOfAnotherSizeElsewhereResizesAndMovesTheSurface) {
    start();
    overlay->show(picture(200, 100, 1), frameAt(100, 50, 200, 100), 1);
    std::optional<Screenshot> s;
    ASSERT_TRUE(until([&] { return (s = shot()) && s->at(200, 100) == kPicture; }));
    // As a panel that grew when the list filtered, and moved to stay centred.
    overlay->show(picture(300, 150, 1), frameAt(400, 300, 300, 150), 1);
    ASSERT_TRUE(until([&] { return (s = shot()) && s->at(690, 440) == kPicture; }));
    EXPECT_EQ(s->at(200, 100), kBehind);
    EXPECT_EQ(s->at(405, 305), kBehind);  // the new picture's clear corner
    EXPECT_EQ(s->at(700, 400), kBehind);
    EXPECT_EQ(s->countOther({kBehind, kPicture, kStripe}), 0u);
}

TEST_F(WaylandOverlayTest, ChangedPartsReachEveryBufferThatMissedThem) {
    start();
    const Rect frame = frameAt(100, 50, 200, 100);
    Image now = picture(200, 100, 1);
    overlay->show(now, frame, 1);
    ASSERT_TRUE(until([&] { return overlay->commits() == 1; }));
    // Squares drawn one after another, each shown as a change of the picture before; the
    // first three faster than the compositor lets go of buffers, so each goes into another.
    auto square = [&now](int i) {
        auto pixels = std::make_shared<std::vector<std::uint32_t>>(*now.pixels);
        for (int y = 30; y < 50; ++y)
            for (int x = 20 + 40 * i; x < 40 + 40 * i; ++x)
                (*pixels)[static_cast<std::size_t>(y * 200 + x)] = 0xffcc3333u;
        now = Image{200, 100, pixels};
        return Rect(20 + 40 * i, 30, 20, 20);
    };
    for (int i = 0; i < 3; ++i) {
        const Rect changed = square(i);
        overlay->showChanged(now, frame, 1, changed);
    }
    connection->roundtrip();
    const Rect changed = square(3);
    overlay->showChanged(now, frame, 1, changed);
    std::optional<Screenshot> s;
    ASSERT_TRUE(until([&] { return (s = shot()) && s->at(100 + 150, 50 + 40) == kStripe; }));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->at(100 + 30 + 40 * i, 50 + 40), kStripe) << i;
    EXPECT_EQ(s->at(100 + 30, 50 + 60), kPicture);
    EXPECT_EQ(s->at(100 + 2, 50 + 2), kBehind);
}

TEST_F(WaylandOverlayTest, OnAScale2OutputTheBufferHasTwiceThePixelsShownOneForOne) {
    start({"output HEADLESS-1 scale 2"});
    ASSERT_TRUE(until([&] { return !connection->outputs().empty(); }));
    ASSERT_EQ(connection->outputs()[0].scale, 2);
    const Rect frame = frameAt(100, 50, 200, 100);
    ASSERT_EQ(overlay->scaleAt(frame), 2);
    overlay->show(picture(200, 100, 2), frame, 2);
    std::optional<Screenshot> s;
    // The screenshot counts device pixels: the frame at (200, 100), 400 × 200 of them.
    ASSERT_TRUE(until([&] { return (s = shot()) && s->at(300, 150) == kPicture; }));
    EXPECT_EQ(s->width(), 1280);
    EXPECT_EQ(s->at(599, 250), kPicture);
    EXPECT_EQ(s->at(600, 250), kBehind);
    EXPECT_EQ(s->at(300, 300), kBehind);
    EXPECT_EQ(s->at(219, 119), kBehind);  // the clear corner is 20 device pixels wide
    EXPECT_EQ(s->at(221, 121), kPicture);
    // The stripes stay one device pixel wide: nothing was scaled on the way.
    for (int x = 300; x < 306; ++x) EXPECT_EQ(s->at(x, 299), x % 2 == 0 ? kStripe : kPicture) << x;
    overlay->hide();
    ASSERT_TRUE(until([&] { return (s = shot()) && s->at(300, 150) == kBehind; }));
}

TEST_F(WaylandOverlayTest, ThePointerOnThePictureReachesOnPointerInItsOwnPoints) {
    start();
    std::vector<Overlay::Pointer> events;
    overlay->onPointer = [&](const Overlay::Pointer& p) { events.push_back(p); };
    std::string why;
    auto pointer = wltest::VirtualPointer::create(*sway, &why);
    ASSERT_TRUE(pointer) << why;
    ASSERT_TRUE(pointer->moveTo(20, 20));  // on the window behind: not the overlay's
    const Rect frame = frameAt(100, 50, 200, 100);
    overlay->show(picture(200, 100, 1), frame, 1);
    ASSERT_TRUE(until([&] { return overlay->configured() && overlay->commits() > 0; }));
    ASSERT_TRUE(until([&] {
        auto s = shot();
        return s && s->at(200, 100) == kPicture;
    }));
    EXPECT_TRUE(events.empty());

    ASSERT_TRUE(pointer->moveTo(160, 90));
    ASSERT_TRUE(pointer->click(BTN_LEFT));
    using Kind = Overlay::Pointer::Kind;
    ASSERT_TRUE(until([&] { return !events.empty() && events.back().kind == Kind::release; }));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::enter);
    EXPECT_NEAR(events[0].at.x, 60, 1);
    EXPECT_NEAR(events[0].at.y, 40, 1);
    const Overlay::Pointer& down = events[events.size() - 2];
    EXPECT_EQ(down.kind, Kind::press);
    EXPECT_EQ(down.button, 1);
    EXPECT_EQ(events.back().button, 1);

    ASSERT_TRUE(pointer->scroll(1));
    ASSERT_TRUE(until([&] { return events.back().kind == Kind::scroll; }));
    EXPECT_GT(events.back().delta, 0);  // down
    ASSERT_TRUE(pointer->moveTo(500, 300));
    ASSERT_TRUE(until([&] { return events.back().kind == Kind::leave; }));
    const std::size_t seen = events.size();
    ASSERT_TRUE(pointer->click(BTN_LEFT));  // outside: nothing
    connection->roundtrip();
    EXPECT_EQ(events.size(), seen);
}

}  // namespace
}  // namespace pennik
