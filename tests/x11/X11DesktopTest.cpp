// The whole real desktop as the program builds it: its platform, and the desktop seam over
// its client model, which finds the clients' windows, follows their changes and brings one
// forward.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "desktop/ImageCache.h"
#include "platform/x11/X11Desktop.h"
#include "tests/x11/ActivationCounter.h"
#include "tests/x11/X11Backend.h"
#include "tests/x11/fixture/KeyInjector.h"

namespace pennik::x11test {
namespace {

// Opens an X11Desktop on the shared test desktop and follows two client windows through the seam:
// listed, retitled, minimised, then focused. Changes are awaited by pumping the main queue, and
// background jobs are drained before the objects they may use are destroyed.
TEST(X11Desktop, TheSwitcherSeamRunsOnIt) {
    TestDesktop& desk = DesktopEnvironment::desktop();
    namespace fs = std::filesystem;
    // The process id in the name keeps parallel runs apart, and the login item and settings are
    // looked for here rather than in the user's own folders.
    const fs::path home =
        fs::temp_directory_path() / ("pennik-desktop-" + std::to_string(getpid()));
    // Declared outside the block so that it outlives the desktop: a background job still lowers
    // the running count after its work is done.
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
            // Gives the end iterator when the window isn't listed, so a caller has to know it is
            // there before dereferencing.
            auto listed = [&](const Desktop::Listing& l, xcb_window_t w) {
                return std::find_if(l.windows.begin(), l.windows.end(),
                                    [w](const DesktopWindow& d) { return d.id == w; });
            };
            // Minimised windows are asked for because the second window is minimised below and
            // looked up again with this same filter.
            Desktop::Opened opened = desktop->open({.minimized = true});
            auto one = listed(opened.listing, first.window());
            ASSERT_NE(one, opened.listing.windows.end());
            ASSERT_NE(listed(opened.listing, second.window()), opened.listing.windows.end());
            EXPECT_EQ(one->title, "첫 창");
            EXPECT_EQ(one->pid, first.pid());

            // A retitle and a minimise reach the list through the reports.
            ASSERT_TRUE(first.command("title 바뀐 제목"));
            x11->actions().minimize(second.window());
            // Returns a copy, since the listing it searches is a temporary that ends with the
            // statement. It dereferences without a check, relying on both windows having been
            // found above.
            auto now = [&](xcb_window_t w) { return *listed(desktop->list(opened.filter), w); };
            // Requiring a change as well as the new values shows that onChange was called, not
            // merely that a fresh list is right.
            EXPECT_TRUE(dispatch.inner.pumpUntil(
                [&] {
                    return changes > 0 && now(first.window()).title == "바뀐 제목" &&
                           now(second.window()).minimized;
                },
                5));

            // Bringing the minimised one forward restores it and gives it the focus.
            desktop->focus(now(second.window()));
            EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == second.window(); }, 5));
            // Drained once while the seam still exists, and again after it is destroyed but before
            // x11 goes.
            EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
        }
        EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
    }
    fs::remove_all(home);
}

// The desktop seam as the program gets it: a focus carries the time of the key the tap saw.
TEST(X11Desktop, TheDesktopSeamFocusesWithTheTimeOfTheKey) {
    // Follows one timestamp end to end: injected keys reach the tap, the key source keeps the
    // time, and focusing a window through the seam must put that same time in the activation
    // message.
    TestDesktop& desk = DesktopEnvironment::desktop();
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("pennik-seam-" + std::to_string(getpid()));
    CountingDispatch dispatch;
    {
        auto x11 = X11Desktop::open(dispatch, {.display = desk.display(),
                                               .configFolder = (home / "pennik").string(),
                                               .autostartHome = home.string(),
                                               .executable = "/usr/bin/pennik"});
        ASSERT_TRUE(x11);
        TestClient first(desk, {"--title", "열쇠", "--size", "640x480"});
        TestClient second(desk, {"--title", "자물쇠", "--size", "640x480"});
        ASSERT_TRUE(first.ready() && second.ready());
        // The second window has to hold the focus first, or the final check on the first window
        // could pass without any focus having moved.
        ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == second.window(); }, 3));
        ImageCache images;
        auto seam = x11->makeDesktop(images, "test.pennik");
        seam->start();

        auto& source = dynamic_cast<X11KeySource&>(x11->platform().keys);
        // Zero means no key has been seen yet, which gives the later non-zero check its meaning.
        EXPECT_EQ(source.lastKeyTime(), 0u);
        // Atomic because the tap's handler raises it on the tap's thread while this one polls it.
        std::atomic<int> seen{0};
        // One bit per event type, at the position of the type's number; the 64-bit one keeps the
        // shift in the mask's own width.
        const std::uint64_t mask =
            (std::uint64_t{1} << kKeyDown) | (std::uint64_t{1} << kFlagsChanged);
        auto tap = source.createTap(mask, [&](std::uint32_t, const KeyEvent&) {
            ++seen;
            return true;  // passed on
        });
        ASSERT_TRUE(tap);
        std::thread thread([&] { tap->run(); });
        KeyInjector keys;
        keys.press(KeyInjector::kAltL);
        keys.tap(KeyInjector::kTab);
        keys.release(KeyInjector::kAltL);
        keys.sync();
        EXPECT_TRUE(desk.waitFor([&] { return seen >= 1; }, 3));  // the chord's Tab
        // Has to come before the join, which waits for run() to return.
        tap->invalidate();
        thread.join();
        // Read after the tap's thread has ended, so the value compared below is settled.
        const std::uint32_t time = source.lastKeyTime();
        ASSERT_NE(time, 0u);

        ActivationCounter counter(desk);
        seam->open({});
        auto window = seam->window(first.window());
        ASSERT_TRUE(window);
        seam->focus(*window);
        // Read on the actions' connection, the one the activation is sent on.
        auto sent = counter.messages(x11->actions().connection());
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->size(), 1u);
        // In a _NET_ACTIVE_WINDOW message the second data word is the time of the user's action,
        // which a window manager can use to refuse a stale request.
        EXPECT_EQ((*sent)[0].data.data32[1], time);
        EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == first.window(); }, 3));
        // The seam goes first, so that jobs still running can finish while x11 and the image cache
        // exist.
        seam.reset();
        EXPECT_TRUE(dispatch.inner.pumpUntil([&] { return dispatch.running == 0; }, 5));
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace pennik::x11test
