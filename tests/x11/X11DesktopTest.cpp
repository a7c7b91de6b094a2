// The whole real desktop under the program's own window store: it finds the
// clients' windows, follows their changes and brings one forward.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/ImageCache.h"
#include "platform/x11/X11Desktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "tests/x11/ActivationCounter.h"
#include "tests/x11/X11Backend.h"
#include "windows/SystemCalls.h"
#include "windows/WindowStore.h"

namespace pennik::x11test {
namespace {

TEST(X11Desktop, TheWindowStoreRunsOnIt) {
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
        Defaults& defaults = x11->platform().defaults;
        Log& log = x11->platform().log;
        TestClient first(desk, {"--title", "첫 창", "--size", "640x480"});
        TestClient second(desk, {"--title", "둘째 창", "--size", "640x480"});
        ASSERT_TRUE(first.ready() && second.ready());

        Platform platform = x11->platform();
        Prefs prefs(defaults);
        AppLog appLog(log);
        EXPECT_EQ(x11->loginItems().status(), LoginItemStatus::notRegistered);
        EXPECT_EQ(platform.process.processIdentifier(), getpid());
        SystemCalls calls(platform.symbols, appLog);
        ImageCache images;
        {
            WindowStore store(platform, prefs, appLog, calls, images);
            store.start();
            auto known = [&](xcb_window_t w) { return store.items().count(w) > 0; };
            ASSERT_TRUE(dispatch.inner.pumpUntil(
                [&] { return known(first.window()) && known(second.window()); }, 5));
            EXPECT_EQ(store.items().at(first.window()).title, "첫 창");
            EXPECT_EQ(store.items().at(first.window()).pid, first.pid());

            // A retitle and a minimise reach the records through the notifications.
            ASSERT_TRUE(first.command("title 바뀐 제목"));
            x11->actions().minimize(second.window());
            EXPECT_TRUE(dispatch.inner.pumpUntil(
                [&] {
                    return store.items().at(first.window()).title == "바뀐 제목" &&
                           store.items().at(second.window()).minimized;
                },
                5));

            // Bringing the minimised one forward restores it and gives it the focus.
            store.focus(store.items().at(second.window()));
            EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == second.window(); }, 5));
            EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
        }
        EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
    }
    fs::remove_all(home);
}

TEST(X11Desktop, AFocusAsksTheWindowManagerOnce) {
    TestDesktop& desk = DesktopEnvironment::desktop();
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("pennik-once-" + std::to_string(getpid()));
    CountingDispatch dispatch;
    {
        auto x11 = X11Desktop::open(dispatch, {.display = desk.display(),
                                               .configFolder = (home / "pennik").string(),
                                               .autostartHome = home.string(),
                                               .executable = "/usr/bin/pennik"});
        ASSERT_TRUE(x11);
        TestClient first(desk, {"--title", "하나", "--size", "640x480"});
        TestClient second(desk, {"--title", "둘", "--size", "640x480"});
        ASSERT_TRUE(first.ready() && second.ready());
        ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == second.window(); }, 3));

        Platform platform = x11->platform();
        Prefs prefs(platform.defaults);
        AppLog appLog(platform.log);
        SystemCalls calls(platform.symbols, appLog);
        ImageCache images;
        ActivationCounter counter(desk);
        {
            WindowStore store(platform, prefs, appLog, calls, images);
            store.start();
            auto known = [&](xcb_window_t w) { return store.items().count(w) > 0; };
            ASSERT_TRUE(dispatch.inner.pumpUntil(
                [&] { return known(first.window()) && known(second.window()); }, 5));

            // The front process, main and raise: one window, one request.
            store.focus(store.items().at(first.window()));
            EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == first.window(); }, 5));
            ASSERT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
            X11Connection& sender = x11->actions().connection();
            EXPECT_EQ(counter.count(sender, first.window()), 1);
        }
        EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace pennik::x11test
