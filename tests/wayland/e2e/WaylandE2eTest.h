#pragma once

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/wayland/fixture/PennikRun.h"
#include "tests/wayland/fixture/Screenshot.h"
#include "tests/wayland/fixture/SwayHeadless.h"
#include "tests/wayland/fixture/TestWindow.h"
#include "tests/wayland/fixture/VirtualKeyboard.h"

namespace pennik::wltest {

// One scenario on sway headless: the compositor with the bindings a user adds (Alt+Tab runs
// `pennik --open`, and its siblings), the real program, a virtual keyboard and the windows the
// test opens, each a colour of its own. What happened is read from the compositor: the
// focused view, the views, and the output's picture for the panel (a layer surface sway does
// not list).
class WaylandE2eTest : public ::testing::Test {
  protected:
    // A panel is far larger than this; a cursor or a rounding seam is not.
    static constexpr std::size_t kPanelPixels = 2000;

    void SetUp() override;
    void TearDown() override;

    // A window with that app id and title, listed by sway (or the test fails); it takes the
    // focus, as a new window does.
    TestWindow& open(const std::string& appId, const std::string& title, bool refuseClose = false);
    // Opens them in order, the last in front, and waits until the program lists them all.
    void openInOrder(const std::vector<std::string>& titles);
    // Until a list opened now holds `count` windows: the program has caught up with the
    // compositor. It opens a list and cancels it with Escape, which changes nothing.
    bool settle(std::size_t count, double bound = 10);
    // Until the program's keyboard surface has the keyboard: sway then names no view focused
    // (and sends keys typed from then on to the surface, after its enter).
    bool keyboardTaken(double bound = 3);
    // Until sway gives `window` the focus.
    bool focusIs(TestWindow& window, double bound = 3);

    void holdAndTab() {
        keys->press(KEY_LEFTALT);
        keys->tap(KEY_TAB);
    }
    void releaseHold() { keys->release(KEY_LEFTALT); }
    // The output shows more than the windows' colours: the panel is up.
    bool panelShown() { return panelArea() > kPanelPixels; }
    // How many pixels of the output are none of the windows' colours (the panel's).
    std::size_t panelArea();
    // Does `act` and waits until the output's picture changed: the program has drawn what
    // it did (a selection moved, a tile came or went). Steps that go through the
    // compositor's binding start a process each and could otherwise overtake each other.
    template <typename Act>
    bool changes(Act&& act, double bound = 3) {
        auto before = picture();
        act();
        return before && sway->waitFor(
                             [&] {
                                 auto now = picture();
                                 return now && !(*now == *before);
                             },
                             bound);
    }
    std::optional<Screenshot> picture();
    // Until the panel is still up but smaller than `area` pixels (a tile went).
    bool panelShrinksBelow(std::size_t area, double bound = 3) {
        return sway->waitFor(
            [&] {
                const std::size_t now = panelArea();
                return now > kPanelPixels && now < area;
            },
            bound);
    }
    // Until the panel is up (or gone), at most `bound` seconds.
    bool waitPanel(bool shown, double bound = 3);
    // A key typed now reaches `window` (nothing holds the keyboard).
    bool typedReaches(TestWindow& window);
    // Log lines from the `from`th on that contain `text`.
    std::size_t logLines(const std::string& text, std::size_t from = 0);

    std::unique_ptr<SwayHeadless> sway;
    std::unique_ptr<VirtualKeyboard> keys;
    std::unique_ptr<PennikRun> pennik;
    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<std::uint32_t> colors;  // of the windows, and sway's background
    bool stopCleanly = true;            // TearDown expects a clean end on SIGTERM
};

}  // namespace pennik::wltest
