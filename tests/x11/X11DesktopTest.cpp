// The whole real desktop as the program builds it: its platform, and the desktop seam over
// its client model, which finds the clients' windows, follows their changes and brings one
// forward.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "desktop/ImageCache.h"
#include "platform/x11/X11Desktop.h"
#include "tests/x11/X11Backend.h"

namespace pennik::x11test {
namespace {

TEST(X11Desktop, TheSwitcherSeamRunsOnIt) {
    TestDesktop& desk = DesktopEnvironment::desktop();
    namespace fs = std::filesystem;
    const fs::path home =
        fs::temp_directory_path() / ("pennik-desktop-" + std::to_string(getpid()));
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
        TestClient first(desk, {"--title", "첫 창", "--size", "640x480"});
        TestClient second(desk, {"--title", "둘째 창", "--size", "640x480"});
        ASSERT_TRUE(first.ready() && second.ready());

        Platform platform = x11->platform();
        EXPECT_EQ(x11->loginItems().status(), LoginItemStatus::notRegistered);
        EXPECT_EQ(platform.process.processIdentifier(), getpid());
        EXPECT_EQ(platform.words.command, "Alt");  // a PC keyboard's words, not the Mac's
        EXPECT_TRUE(platform.trust.isProcessTrusted());

        ImageCache images;
        {
            std::unique_ptr<Desktop> desktop = x11->makeDesktop(images, "test");
            int changes = 0;
            desktop->onChange = [&] { ++changes; };
            desktop->start();
            auto listed = [&](const Desktop::Listing& l, xcb_window_t w) {
                return std::find_if(l.windows.begin(), l.windows.end(),
                                    [w](const DesktopWindow& d) { return d.id == w; });
            };
            Desktop::Opened opened = desktop->open({.minimized = true});
            auto one = listed(opened.listing, first.window());
            ASSERT_NE(one, opened.listing.windows.end());
            ASSERT_NE(listed(opened.listing, second.window()), opened.listing.windows.end());
            EXPECT_EQ(one->title, "첫 창");
            EXPECT_EQ(one->pid, first.pid());

            // A retitle and a minimise reach the list through the reports.
            ASSERT_TRUE(first.command("title 바뀐 제목"));
            x11->actions().minimize(second.window());
            auto now = [&](xcb_window_t w) { return *listed(desktop->list(opened.filter), w); };
            EXPECT_TRUE(dispatch.inner.pumpUntil(
                [&] {
                    return changes > 0 && now(first.window()).title == "바뀐 제목" &&
                           now(second.window()).minimized;
                },
                5));

            // Bringing the minimised one forward restores it and gives it the focus.
            desktop->focus(now(second.window()));
            EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == second.window(); }, 5));
            EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
        }
        EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace pennik::x11test
