// The whole real desktop under the program's own window store: it finds the
// clients' windows, follows their changes and brings one forward.
#include <gtest/gtest.h>

#include "platform/sim/SimBundle.h"
#include "platform/sim/SimDefaults.h"
#include "platform/sim/SimKeySource.h"
#include "platform/sim/SimLog.h"
#include "platform/sim/SimSound.h"
#include "platform/x11/X11Desktop.h"
#include "settings/AppLog.h"
#include "settings/Prefs.h"
#include "tests/x11/X11Backend.h"
#include "windows/ImageCache.h"
#include "windows/SystemCalls.h"
#include "windows/WindowStore.h"

namespace pennik::x11test {
namespace {

// The parts that do not talk to the window manager, as small stand-ins.
struct OneScreen : Screens {
    std::optional<Screen> mainScreen() override {
        return Screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    }
    std::vector<Screen> screens() override { return {*mainScreen()}; }
};
struct NoMouse : MouseMonitor {
    TaskHandle addGlobalMonitor(std::uint64_t, std::function<void()>) override { return nullptr; }
};
struct NoLoginItem : LoginItems {
    LoginItemStatus status() override { return LoginItemStatus::notRegistered; }
    std::optional<std::string> registerItem() override { return std::nullopt; }
    std::optional<std::string> unregisterItem() override { return std::nullopt; }
};
struct Accessory : Application {
    ActivationPolicy activationPolicy() override { return ActivationPolicy::accessory; }
    void setActivationPolicy(ActivationPolicy) override {}
    void activate() override {}
    void setOnReopen(std::function<void()>) override {}
    void terminate() override {}
};

TEST(X11Desktop, TheWindowStoreRunsOnIt) {
    TestDesktop& desk = DesktopEnvironment::desktop();
    CountingDispatch dispatch;
    SimLog log;
    SimDefaults defaults;
    SimBundle bundle;
    int beeps = 0;
    SimSound sound([&] { ++beeps; });
    SimKeySource keys;
    OneScreen screens;
    NoMouse mouse;
    NoLoginItem login;
    Accessory application;
    {
        std::string why;
        auto x11 = X11Desktop::open({dispatch, log, defaults, bundle, sound, keys, screens, mouse,
                                     login, application, [] { return true; }},
                                    desk.display().c_str(), &why);
        ASSERT_TRUE(x11) << why;
        TestClient first(desk, {"--title", "첫 창", "--size", "640x480"});
        TestClient second(desk, {"--title", "둘째 창", "--size", "640x480"});
        ASSERT_TRUE(first.ready() && second.ready());

        Platform platform = x11->platform();
        Prefs prefs(defaults);
        AppLog appLog(log);
        SystemCalls calls(platform.symbols, appLog);
        ImageCache images;
        {
            WindowStore store(platform, prefs, appLog, calls, images);
            store.start();
            auto known = [&](xcb_window_t w) { return store.items.count(w) > 0; };
            ASSERT_TRUE(dispatch.inner.pumpUntil(
                [&] { return known(first.window()) && known(second.window()); }, 5));
            EXPECT_EQ(store.items.at(first.window()).title, "첫 창");
            EXPECT_EQ(store.items.at(first.window()).pid, first.pid());

            // A retitle and a minimise reach the records through the notifications.
            ASSERT_TRUE(first.command("title 바뀐 제목"));
            x11->actions().minimize(second.window());
            EXPECT_TRUE(dispatch.inner.pumpUntil(
                [&] {
                    return store.items.at(first.window()).title == "바뀐 제목" &&
                           store.items.at(second.window()).minimized;
                },
                5));

            // Bringing the minimised one forward restores it and gives it the focus.
            store.focus(store.items.at(second.window()));
            EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == second.window(); }, 5));
            EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
        }
        EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
    }
    EXPECT_EQ(beeps, 0);
}

}  // namespace
}  // namespace pennik::x11test
