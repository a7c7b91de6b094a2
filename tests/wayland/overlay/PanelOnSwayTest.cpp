// The off-screen panel through the overlay on a real sway, the toolkit itself a Wayland client
// of it as in the program: the switcher's list shows as the layer surface's picture, no
// toolkit window appears, and a click of the seat's pointer on a tile picks its window.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "app/Program.h"
#include "platform/qt/QtDispatch.h"
#include "platform/sim/SimDesktop.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandOverlay.h"
#include "platform/wayland/WaylandScreens.h"
#include "switcher/view/ImagePanel.h"
#include "switcher/view/TileView.h"
#include "tests/wayland/fixture/Screenshot.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/TestWindow.h"
#include "tests/wayland/fixture/VirtualPointer.h"
#include "windows/MacDesktop.h"

namespace pennik {
namespace {

using namespace wltest;

TEST(PanelOnSway, TheListShowsAsTheOverlaysPictureAndAClickOnATilePicks) {
    std::string why;
    // The simulated desktop's one display is 1440 × 900 points: the output the same.
    auto sway = SwayHeadless::start({.width = 1440, .height = 900}, &why);
    ASSERT_TRUE(sway) << why;
    auto behind =
        TestWindow::open(*sway, {.appId = "behind", .title = "뒤", .color = "00ff00"}, &why);
    ASSERT_TRUE(behind) << why;

    // The toolkit on the compositor, as the program runs it there.
    setenv("WAYLAND_DISPLAY", sway->socketPath().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    int argc = 1;
    char name[] = "tests_wayland_panel";
    char* argv[] = {name, nullptr};
    auto app = std::make_unique<QApplication>(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "wayland");
    {
        QtDispatch dispatch;
        auto connection = WaylandConnection::open(dispatch, sway->socketPath(), &why);
        ASSERT_TRUE(connection) << why;
        WaylandScreens screens(*connection);
        WaylandOverlay overlay(*connection, screens);
        auto pointer = VirtualPointer::create(*sway, &why);
        ASSERT_TRUE(pointer) << why;

        SimDesktop sim;
        MacPlatform platform = sim.platform();
        ImagePanel panel(platform.screens, overlay);
        SimAppSpec memo;
        memo.name = "메모";
        SimApp& app1 = sim.launch(memo);
        SimWindowSpec w;
        w.title = "할 일";
        w.bounds = Rect(100, 100, 800, 600);
        const WindowId a = sim.open(app1, w);
        w.title = "장보기";
        sim.open(app1, w);
        Program program(platform, panel, MacDesktop::maker(platform));
        ASSERT_TRUE(program.launch());
        sim.dispatch().runUntilIdle(30);
        auto until = [&](const std::function<bool()>& done) {
            return sway->waitFor(
                [&] {
                    connection->roundtrip();
                    QCoreApplication::processEvents();
                    sim.dispatch().runFor(0.01);
                    QCoreApplication::processEvents();
                    return done();
                },
                10);
        };

        // ⌃⌘Tab: the list at once.
        sim.keys().flagsChanged(kFlagCommand | kFlagControl);
        sim.keys().keyDown(KeyTap::kTab);
        sim.keys().keyUp(KeyTap::kTab);
        sim.keys().flagsChanged(0);
        ASSERT_TRUE(until([&] { return overlay.configured() && overlay.commits() > 0; }));
        const Rect frame = screens.toCompositor(panel.inner().frame());
        const int cx = static_cast<int>(frame.midX()), cy = static_cast<int>(frame.midY());
        std::optional<Screenshot> shot;
        // The panel's dark fill where the list is, the window behind around it.
        ASSERT_TRUE(until([&] {
            shot = Screenshot::take(*sway, &why);
            return shot && shot->at(cx, static_cast<int>(frame.maxY()) - 4) != 0x00ff00;
        }));
        EXPECT_LT(qGray(QRgb(shot->at(cx, static_cast<int>(frame.maxY()) - 4))), 60);
        EXPECT_EQ(shot->at(static_cast<int>(frame.minX()) - 2, cy), 0x00ff00u);
        // No window of the toolkit's own: sway lists the one behind alone.
        EXPECT_EQ(sway->views().size(), 1u);

        TileView* tile = panel.inner().tile(a);
        ASSERT_NE(tile, nullptr);
        const QPoint centre = tile->mapTo(panel.inner().window(), tile->rect().center());
        ASSERT_TRUE(pointer->moveTo(static_cast<int>(frame.minX()) + centre.x(),
                                    static_cast<int>(frame.minY()) + centre.y()));
        ASSERT_TRUE(pointer->click(BTN_LEFT));
        ASSERT_TRUE(until([&] { return !program.switcher.isOpen(); }));
        const auto requests = sim.requests(SimRequest::Kind::setFront);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].window, a);
        EXPECT_FALSE(overlay.isShown());

        program.tap.stop();
        sim.dispatch().drain();
    }
    // The toolkit goes before its compositor.
    app.reset();
}

}  // namespace
}  // namespace pennik
