#include "tests/wayland/e2e/WaylandE2eTest.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

namespace pennik::wltest {

namespace {

// Colours apart from each other and from what a panel draws.
constexpr std::uint32_t kPalette[] = {0xd01010, 0x10b010, 0x1030d0, 0xd0b010, 0x10b0b0, 0xb010b0};

}  // namespace

void WaylandE2eTest::SetUp() {
    std::string why;
    sway = SwayHeadless::start(
        {.config = {"bindsym Mod1+Tab exec $bin/pennik --open",
                    "bindsym Mod1+Shift+Tab exec $bin/pennik --open-backward",
                    "bindsym Mod1+grave exec $bin/pennik --open-same-app",
                    "bindsym Mod1+Control+Tab exec $bin/pennik --open-sticky",
                    // The windows a test opens while a list is shown keep their hands off the
                    // focus: a pick of theirs is then the program's.
                    "no_focus [app_id=\"^late\"]"}},
        &why);
    ASSERT_TRUE(sway) << why;
    keys = VirtualKeyboard::create(*sway, &why);
    ASSERT_TRUE(keys) << why;
    // sway's background where no window is.
    colors = {0x000000};
    pennik = std::make_unique<PennikRun>(*sway);
    ASSERT_TRUE(pennik->started());
    // Running, with the compositor's windows in view, before the test's windows come: their
    // order is then what the program saw, not its guess at the order of those it found.
    ASSERT_TRUE(settle(0)) << "the program did not start; its log:\n" << pennik->logText();
}

void WaylandE2eTest::TearDown() {
    if (keys) keys->release(KEY_LEFTALT);
    if (pennik) {
        pennik->pump();
        // What the program said is the first thing to read when a scenario fails.
        if (HasFailure()) ADD_FAILURE() << "the program's log:\n" << pennik->logText();
        if (stopCleanly) {
            auto status = pennik->stop(SIGTERM);
            EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << "the program did not end cleanly on SIGTERM; its log:\n"
                << pennik->logText();
        }
    }
    pennik.reset();
    windows.clear();
    keys.reset();
    sway.reset();
}

TestWindow& WaylandE2eTest::open(const std::string& appId, const std::string& title,
                                 bool refuseClose) {
    const std::uint32_t color = kPalette[windows.size() % std::size(kPalette)];
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", color);
    std::string why;
    auto w = TestWindow::open(
        *sway, {.appId = appId, .title = title, .color = hex, .refuseClose = refuseClose}, &why);
    EXPECT_TRUE(w) << why;
    if (!w) throw std::runtime_error(why);
    colors.push_back(color);
    windows.push_back(std::move(w));
    return *windows.back();
}

void WaylandE2eTest::openInOrder(const std::vector<std::string>& titles) {
    for (const auto& title : titles) {
        TestWindow& w = open(title, title);
        ASSERT_TRUE(focusIs(w));
    }
    ASSERT_TRUE(settle(titles.size()));
}

bool WaylandE2eTest::settle(std::size_t count, double bound) {
    return sway->waitFor(
               [&] {
                   // A program that ended settles never.
                   if (pennik->ended() || pennik->waitExit(0)) return true;
                   pennik->pump();
                   const std::size_t seen = pennik->log().size();
                   holdAndTab();
                   const bool opened = pennik->waitForLine(" first=", 1, seen);
                   // The program says it opened a list before its keyboard surface has the
                   // keyboard: an Escape sooner would be lost, and the release a pick.
                   keyboardTaken(1);
                   keys->tap(KEY_ESC);
                   releaseHold();
                   if (!opened) return false;
                   for (std::size_t i = seen; i < pennik->log().size(); ++i) {
                       const std::string& line = pennik->log()[i];
                       const auto at = line.find(" first=");
                       if (at == std::string::npos) continue;
                       // "first=ID/PID ID/PID ...": at most four.
                       std::size_t listed = 0;
                       for (std::size_t p = at; p < line.size(); ++p) listed += line[p] == '/';
                       return listed == std::min<std::size_t>(count, 4);
                   }
                   return false;
               },
               bound) &&
           !pennik->ended();
}

bool WaylandE2eTest::keyboardTaken(double bound) {
    return sway->waitFor([&] { return sway->focusedAppId().empty(); }, bound);
}

bool WaylandE2eTest::focusIs(TestWindow& window, double bound) {
    return sway->waitFor([&] { return window.focused(); }, bound);
}

std::optional<Screenshot> WaylandE2eTest::picture() {
    return Screenshot::take(*sway, nullptr);
}

std::size_t WaylandE2eTest::panelArea() {
    auto shot = picture();
    return shot ? shot->countOther(colors) : 0;
}

bool WaylandE2eTest::waitPanel(bool shown, double bound) {
    return sway->waitFor([&] { return panelShown() == shown; }, bound);
}

bool WaylandE2eTest::typedReaches(TestWindow& window) {
    keys->tap(KEY_A);
    return window.waitLine("key " + std::to_string(KEY_A), 3).has_value();
}

std::size_t WaylandE2eTest::logLines(const std::string& text, std::size_t from) {
    pennik->pump();
    std::size_t n = 0;
    for (std::size_t i = from; i < pennik->log().size(); ++i)
        n += pennik->log()[i].find(text) != std::string::npos;
    return n;
}

}  // namespace pennik::wltest
