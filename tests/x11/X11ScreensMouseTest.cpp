// Screens, clicks, the bell and the one-instance rule on the test desktop.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <memory>

#include "platform/linux/LinuxApplication.h"
#include "platform/sim/SimLog.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11MouseMonitor.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11Sound.h"
#include "platform/x11/XcbXkb.h"
#include "tests/x11/fixture/DesktopEnvironment.h"
#include "tests/x11/fixture/KeyInjector.h"
#include "tests/x11/fixture/RandrMonitor.h"
#include "tests/x11/fixture/TestClient.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace pennik::x11test {
namespace {

struct OnConnection : ::testing::Test {
    TestDesktop& desk = DesktopEnvironment::desktop();
    TestDispatch dispatch;
    std::unique_ptr<X11Connection> conn = X11Connection::open(dispatch, desk.display().c_str());
    SimLog log;

    void SetUp() override { ASSERT_TRUE(conn); }

    void setWorkArea(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
        const std::uint32_t area[] = {x, y, w, h, x, y, w, h};  // both desktops
        xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, desk.root(),
                            desk.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 8, area);
        desk.sync();
    }
};

TEST(X11ScreensConversion, FlipsAboutTheFirstScreen) {
    const Rect first(0, 0, 1920, 1080);
    struct Case {
        Rect x, seam;
    };
    const Case cases[] = {
        {first, Rect(0, 0, 1920, 1080)},
        {Rect(0, 0, 1920, 1000), Rect(0, 80, 1920, 1000)},            // a dock along the bottom
        {Rect(1920, 0, 1280, 1024), Rect(1920, 56, 1280, 1024)},      // beside it, tops aligned
        {Rect(0, 1080, 1920, 1080), Rect(0, -1080, 1920, 1080)},      // below it
        {Rect(-1280, -800, 1280, 800), Rect(-1280, 1080, 1280, 800)}  // above and left
    };
    for (const Case& c : cases) {
        const Rect r = X11Screens::toSeam(c.x, first);
        EXPECT_EQ(r.origin.x, c.seam.origin.x);
        EXPECT_EQ(r.origin.y, c.seam.origin.y);
        EXPECT_EQ(r.size.width, c.seam.size.width);
        EXPECT_EQ(r.size.height, c.seam.size.height);
    }
    // A first screen off the origin is the origin all the same.
    const Rect r = X11Screens::toSeam(Rect(100, 50, 800, 600), Rect(100, 50, 800, 600));
    EXPECT_EQ(r.origin.x, 0);
    EXPECT_EQ(r.origin.y, 0);
}

TEST_F(OnConnection, ScreensFollowTheWorkArea) {
    X11Screens screens(*conn);
    auto all = screens.screens();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].frame.size.width, 1920);
    EXPECT_EQ(all[0].frame.size.height, 1080);

    setWorkArea(0, 0, 1920, 1000);  // a bottom dock of 80 pixels
    ASSERT_TRUE(dispatch.pumpUntil(
        [&] { return screens.screens()[0].visibleFrame.size.height == 1000; }, 3.0));
    const Rect v = screens.screens()[0].visibleFrame;
    EXPECT_EQ(v.origin.y, 80);
    EXPECT_EQ(v.origin.x, 0);
    auto main = screens.mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->visibleFrame.origin.y, 80);

    // At two device pixels per point the views count half as many.
    screens.setPixelRatio(2);
    const Screen half = screens.screens()[0];
    EXPECT_EQ(half.frame.size.width, 960);
    EXPECT_EQ(half.frame.size.height, 540);
    EXPECT_EQ(half.visibleFrame.origin.y, 40);
    EXPECT_EQ(half.visibleFrame.size.height, 500);
    EXPECT_EQ(screens.mainScreen()->visibleFrame.size.height, 500);
    // A window's frame is told in the same points, so it lands on the screen it is on.
    const Rect window = screens.toSeam(Rect(960, 0, 960, 1080));
    EXPECT_EQ(window.minX(), 480);
    EXPECT_EQ(window.width(), 480);
    EXPECT_EQ(window.height(), 540);
    screens.setPixelRatio(1);
    setWorkArea(0, 0, 1920, 1080);
}

TEST_F(OnConnection, TwoMonitorsThePrimaryFirstAndTheWorkAreaOfTheCurrentDesktop) {
    xcb_connection_t* c = desk.xcb();
    const xcb_randr_output_t output = firstOutput(c, desk.root());
    ASSERT_NE(output, static_cast<xcb_randr_output_t>(XCB_NONE));
    // The left one holds the output; the primary is on the right, set second.
    const xcb_atom_t left = desk.atom("PENNIK-LEFT"), right = desk.atom("PENNIK-RIGHT");
    setMonitor(c, desk.root(), left, false, Rect(0, 0, 960, 1080), output);
    setMonitor(c, desk.root(), right, true, Rect(960, 0, 960, 1080), XCB_NONE);
    auto monitors = X11Ptr<xcb_randr_get_monitors_reply_t>(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, desk.root(), 1), nullptr));
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->nMonitors, 2u);  // (this server lists the primary first itself)

    X11Screens screens(*conn);
    auto all = screens.screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].frame, Rect(0, 0, 960, 1080));  // the primary is the first screen
    EXPECT_EQ(all[1].frame, Rect(-960, 0, 960, 1080));

    // Each desktop has its own work area; the second desktop's counts while it is shown.
    const std::uint32_t area[] = {0, 0, 1920, 1080, 0, 0, 1920, 1000};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, desk.root(), desk.atom("_NET_WORKAREA"),
                        XCB_ATOM_CARDINAL, 32, 8, area);
    auto switchTo = [&](std::uint32_t desktop) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = desk.root();
        ev.type = desk.atom("_NET_CURRENT_DESKTOP");
        ev.data.data32[0] = desktop;
        xcb_send_event(c, 0, desk.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        desk.sync();
    };
    switchTo(1);
    EXPECT_TRUE(dispatch.pumpUntil(
        [&] { return screens.screens()[0].visibleFrame == Rect(0, 80, 960, 1000); }, 3.0))
        << screens.screens()[0].visibleFrame.origin.y << " "
        << screens.screens()[0].visibleFrame.size.height;
    switchTo(0);
    EXPECT_TRUE(dispatch.pumpUntil(
        [&] { return screens.screens()[0].visibleFrame == Rect(0, 0, 960, 1080); }, 3.0));

    xcb_randr_delete_monitor(c, desk.root(), left);
    xcb_randr_delete_monitor(c, desk.root(), right);
    setWorkArea(0, 0, 1920, 1080);
}

// Clicks on other clients are reported to the monitors that ask for them;
// clicks on this program's own windows are not.
TEST_F(OnConnection, RawClicksAreReportedExceptOnOwnWindows) {
    TestClient other(desk, {"--size", "200x150"});
    TestClient own(desk, {"--size", "200x150", "--pid", std::to_string(getpid())});
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(own.ready());
    auto centre = [&](xcb_window_t w) {
        auto g = xcb_get_geometry_reply(desk.xcb(), xcb_get_geometry(desk.xcb(), w), nullptr);
        auto t = xcb_translate_coordinates_reply(
            desk.xcb(), xcb_translate_coordinates(desk.xcb(), w, desk.root(), 0, 0), nullptr);
        std::pair<std::int16_t, std::int16_t> at{
            static_cast<std::int16_t>(t->dst_x + g->width / 2),
            static_cast<std::int16_t>(t->dst_y + g->height / 2)};
        std::free(g);
        std::free(t);
        return at;
    };
    X11MouseMonitor monitor(*conn, dispatch);
    int left = 0, right = 0;
    auto h1 = monitor.addGlobalMonitor(kMouseLeftDown, [&] { ++left; });
    auto h2 = monitor.addGlobalMonitor(kMouseRightDown, [&] { ++right; });
    conn->flush();
    KeyInjector input;

    auto [ox, oy] = centre(other.window());
    input.moveTo(ox, oy);
    input.click(1);
    input.click(3);
    ASSERT_TRUE(dispatch.pumpUntil([&] { return left == 1 && right == 1; }, 3.0));

    // A marker the connection sees after the click: once its handler ran, the
    // click's has too, while the pointer was still on the own window.
    const xcb_atom_t marker = desk.atom("_PENNIK_TEST_MARKER");
    conn->selectInput(desk.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    ASSERT_TRUE(conn->reply(xcb_get_input_focus_reply, xcb_get_input_focus(conn->xcb())));
    bool marked = false;
    auto sub = conn->subscribe(XCB_PROPERTY_NOTIFY, desk.root(), [&](const xcb_generic_event_t& e) {
        marked = marked || reinterpret_cast<const xcb_property_notify_event_t&>(e).atom == marker;
    });
    auto [mx, my] = centre(own.window());
    input.moveTo(mx, my);
    input.click(1);
    input.sync();
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, desk.root(), marker, XCB_ATOM_CARDINAL,
                        32, 1, &marker);
    desk.sync();
    ASSERT_TRUE(dispatch.pumpUntil([&] { return marked; }, 3.0));
    conn->unsubscribe(sub);
    EXPECT_EQ(left, 1);
    input.moveTo(ox, oy);

    h1->cancel();
    input.click(1);
    input.click(3);
    ASSERT_TRUE(dispatch.pumpUntil([&] { return right == 2; }, 3.0));
    EXPECT_EQ(left, 1);
    h2->cancel();
}

TEST_F(OnConnection, BeepRingsTheBell) {
    // A listener of the server's bell notices (XKB), on a connection of its own.
    xcb_connection_t* c = xcb_connect(desk.display().c_str(), nullptr);
    auto use = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr);
    ASSERT_TRUE(use && use->supported);
    std::free(use);
    const std::uint8_t first = xcb_get_extension_data(c, &xcb_xkb_id)->first_event;
    xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                          XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    X11Sound(*conn).beep();
    bool rang = false;
    ASSERT_TRUE(desk.waitFor(
        [&] {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                rang =
                    rang || ((e->response_type & 0x7f) == first && e->pad0 == XCB_XKB_BELL_NOTIFY);
                std::free(e);
            }
            if (!rang) {
                pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
                poll(&p, 1, 5);
            }
            return rang;
        },
        3.0));
    xcb_disconnect(c);
}

}  // namespace
}  // namespace pennik::x11test
