// The list of one screen's windows on two RandR monitors side by side: each window belongs to
// the monitor that holds most of its frame, wherever it was last moved, minimised or not; and
// the panel's screen is the one of the focused window.
#include <gtest/gtest.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "desktop/ImageCache.h"
#include "platform/x11/X11Desktop.h"
#include "tests/x11/X11Backend.h"
#include "tests/x11/fixture/RandrMonitor.h"

namespace pennik::x11test {
namespace {

// Asks the window manager to move a client, as a pager does, and waits until it is there.
bool moveTo(TestDesktop& desk, xcb_window_t window, int x, int y) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = desk.atom("_NET_MOVERESIZE_WINDOW");
    ev.data.data32[0] = (1u << 8) | (1u << 9) | (2u << 12);  // x, y; from a pager
    ev.data.data32[1] = static_cast<std::uint32_t>(x);
    ev.data.data32[2] = static_cast<std::uint32_t>(y);
    xcb_send_event(desk.xcb(), 0, desk.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    desk.watch(window);
    return desk.waitFor(
        [&] {
            X11Ptr<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
                desk.xcb(), xcb_translate_coordinates(desk.xcb(), window, desk.root(), 0, 0),
                nullptr));
            // The frame's corner is where asked; the client lies inside it.
            return at && std::abs(at->dst_x - x) < 40 && std::abs(at->dst_y - y) < 60;
        },
        5);
}

TEST(X11OneScreen, TheWindowsMostlyOnTheScreenOfTheFocusedWindow) {
    TestDesktop& desk = DesktopEnvironment::desktop();
    xcb_connection_t* c = desk.xcb();
    const xcb_randr_output_t output = firstOutput(c, desk.root());
    ASSERT_NE(output, static_cast<xcb_randr_output_t>(XCB_NONE));
    const xcb_atom_t leftName = desk.atom("PENNIK-LEFT"), rightName = desk.atom("PENNIK-RIGHT");
    setMonitor(c, desk.root(), leftName, true, Rect(0, 0, 960, 1080), output);
    setMonitor(c, desk.root(), rightName, false, Rect(960, 0, 960, 1080), XCB_NONE);

    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("pennik-screen-" + std::to_string(getpid()));
    CountingDispatch dispatch;
    {
        std::string why;
        auto x11 = X11Desktop::open(dispatch,
                                    {.display = desk.display(),
                                     .configFolder = (home / "pennik").string(),
                                     .autostartHome = home.string(),
                                     .executable = "/usr/bin/pennik"},
                                    &why);
        ASSERT_TRUE(x11) << why;
        TestClient left(desk, {"--title", "왼쪽", "--size", "400x300"});
        TestClient right(desk, {"--title", "오른쪽", "--size", "400x300"});
        TestClient across(desk, {"--title", "걸친 창", "--size", "600x300"});
        ASSERT_TRUE(left.ready() && right.ready() && across.ready());
        ASSERT_TRUE(moveTo(desk, left.window(), 100, 100));
        ASSERT_TRUE(moveTo(desk, right.window(), 1300, 100));
        // 260 points on the left monitor, the rest on the right one.
        ASSERT_TRUE(moveTo(desk, across.window(), 700, 500));

        Platform platform = x11->platform();
        const std::vector<Screen> screens = platform.screens.screens();
        ASSERT_EQ(screens.size(), 2u);
        ImageCache images;
        std::unique_ptr<Desktop> desktop = x11->makeDesktop(images, "test");
        desktop->start();
        auto onScreen = [&](std::size_t index) {
            Desktop::OneScreen one{{screens[0].frame, screens[1].frame}, index};
            return one;
        };
        const std::set<std::uint32_t> ours{left.window(), right.window(), across.window()};
        auto listed = [&](const Desktop::Listing& l) {
            std::set<std::uint32_t> out;
            for (const DesktopWindow& w : l.windows)
                if (ours.count(w.id)) out.insert(w.id);
            return out;
        };
        using Ids = std::set<std::uint32_t>;
        EXPECT_EQ(listed(desktop->open({.screen = onScreen(0)}).listing), Ids{left.window()});
        const Desktop::Opened onRight = desktop->open({.screen = onScreen(1)});
        EXPECT_EQ(listed(onRight.listing), (Ids{right.window(), across.window()}));
        EXPECT_EQ(listed(desktop->open({}).listing), ours);

        // Read when listed, never kept: a window moved over, and one minimised, are where they
        // are now.
        ASSERT_TRUE(moveTo(desk, left.window(), 1100, 600));
        x11->actions().minimize(right.window());
        EXPECT_TRUE(dispatch.inner.pumpUntil(
            [&] {
                auto now = desktop->list(onRight.filter);
                return listed(now) == ours &&
                       std::any_of(now.windows.begin(), now.windows.end(),
                                   [&](auto& w) { return w.id == right.window() && w.minimized; });
            },
            5));
        EXPECT_EQ(listed(desktop->list(desktop->open({.screen = onScreen(0)}).filter)), Ids{});

        // The panel opens on the screen of the focused window.
        for (const auto& [window, screen] :
             {std::pair{across.window(), 1}, std::pair{left.window(), 1}}) {
            ASSERT_TRUE(x11->actions().activate(window));
            ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == window; }, 5));
            auto main = platform.screens.mainScreen();
            ASSERT_TRUE(main);
            EXPECT_EQ(main->frame, screens[static_cast<std::size_t>(screen)].frame);
        }
        ASSERT_TRUE(moveTo(desk, left.window(), 100, 100));
        auto main = platform.screens.mainScreen();
        ASSERT_TRUE(main);
        EXPECT_EQ(main->frame, screens[0].frame);
        EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
    }
    xcb_randr_delete_monitor(c, desk.root(), leftName);
    xcb_randr_delete_monitor(c, desk.root(), rightName);
    desk.sync();
    fs::remove_all(home);
}

}  // namespace
}  // namespace pennik::x11test
