// The whole switch as a user does it: real keys through XTest, real windows
// under a real window manager (openbox, xfwm4 or i3: see the fixture), the
// real program; what happened is read from the server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/fixture/E2eTest.h"

namespace pennik::e2e {
namespace {

using Switch = E2eTest;

TEST_F(Switch, QuickTapGoesToThePreviousWindowWithoutAPanel) {
    openInOrder({"첫 창", "둘째 창"});
    TestClient& first = *clients[0];
    TestClient& second = *clients[1];
    holdAndTab();
    releaseHold();
    ASSERT_TRUE(activeIs(first.window()));
    EXPECT_TRUE(typedReaches(first));
    // The panel is due only after a held key's delay: it never comes.
    EXPECT_FALSE(pennik->waitPanel(true, 0.4));

    // And back again.
    holdAndTab();
    releaseHold();
    EXPECT_TRUE(activeIs(second.window()));
    EXPECT_TRUE(typedReaches(second));
}

TEST_F(Switch, HoldBrowseAndReleasePicksTheThirdWithoutStealingTheFocus) {
    openInOrder({"셋째", "둘째", "첫째"});
    TestClient& oldest = *clients[0];
    TestClient& front = *clients[2];

    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    // While it is shown the front window keeps the focus.
    EXPECT_EQ(desk.activeWindow(), front.window());
    EXPECT_EQ(desk.inputFocus(), front.window());
    keys.tap(KeyInjector::kTab);
    releaseHold();
    EXPECT_TRUE(activeIs(oldest.window()));
    EXPECT_TRUE(pennik->waitPanel(false));
    EXPECT_TRUE(typedReaches(oldest));
}

TEST_F(Switch, ReleaseWithThePanelShownPicksTheSecond) {
    openInOrder({"둘째", "첫째"});
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    releaseHold();
    EXPECT_TRUE(activeIs(clients[0]->window()));
    EXPECT_TRUE(pennik->waitPanel(false));
    EXPECT_TRUE(typedReaches(*clients[0]));
}

TEST_F(Switch, ShiftGoesBackAndArrowsMove) {
    openInOrder({"셋째", "둘째", "첫째"});
    holdAndTab();  // the second
    ASSERT_TRUE(pennik->waitPanel(true));
    keys.tap(KeyInjector::kTab);  // the third
    keys.press(KeyInjector::kShiftL);
    keys.tap(KeyInjector::kTab);  // the second again
    keys.release(KeyInjector::kShiftL);
    keys.tap(kRight);  // the third
    keys.tap(kLeft);   // the second
    releaseHold();
    EXPECT_TRUE(activeIs(clients[1]->window()));
    EXPECT_TRUE(typedReaches(*clients[1]));
}

TEST_F(Switch, EscapeCancelsAndTheKeyboardIsFree) {
    openInOrder({"둘째", "첫째"});
    TestClient& front = *clients[1];
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    keys.tap(KeyInjector::kEscape);
    EXPECT_TRUE(pennik->waitPanel(false));
    releaseHold();
    EXPECT_TRUE(typedReaches(front));
    EXPECT_EQ(desk.activeWindow(), front.window());
}

TEST_F(Switch, TypedKoreanKeystrokesFilterToTheApp) {
    // 카카오톡 is the oldest: without the filter Tab would not reach it.
    openInOrder({"카카오톡", "메모", "Terminal", "README.md"});
    TestClient& kakao = *clients[0];
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    for (std::uint8_t key : {kZ, kZ, kD}) keys.tap(key);  // ㅋㅋㅇ
    releaseHold();
    EXPECT_TRUE(activeIs(kakao.window()));
    EXPECT_TRUE(typedReaches(kakao));
}

TEST_F(Switch, OnAFrenchBoardTypedLettersAreTheLayoutsAndTheKoreanKeysTheirPlaces) {
    openInOrder({"Zoom 회의", "카카오톡", "메모", "Terminal"});
    TestClient& zoom = *clients[0];
    TestClient& kakao = *clients[1];
    const std::string setLayout = "setxkbmap -display " + desk.display() + " ";
    ASSERT_EQ(std::system((setLayout + "fr").c_str()), 0);
    // The next test's keys are a US board's again, whatever fails here.
    struct Restore {
        std::string command;
        ~Restore() { [[maybe_unused]] int rc = std::system(command.c_str()); }
    } restore{setLayout + "us"};
    desk.sync();
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    for (std::uint8_t key : {25, 32, 32, 47}) keys.tap(key);  // z o o m on AZERTY
    releaseHold();
    EXPECT_TRUE(activeIs(zoom.window()));

    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    for (std::uint8_t key : {kZ, kZ, kD}) keys.tap(key);  // w w d here, ㅋㅋㅇ by place
    releaseHold();
    EXPECT_TRUE(activeIs(kakao.window()));
}

TEST_F(Switch, DigitsPick) {
    openInOrder({"셋째", "둘째", "첫째"});
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    keys.tap(kThree);
    EXPECT_TRUE(activeIs(clients[0]->window()));
    EXPECT_TRUE(pennik->waitPanel(false));
    releaseHold();
    EXPECT_TRUE(typedReaches(*clients[0]));
}

TEST_F(Switch, AMinimisedWindowIsRestoredAndFocused) {
    if (desk.windowManager() == "i3")
        GTEST_SKIP() << "i3 has no minimised windows: it ignores WM_CHANGE_STATE's iconic request";
    openInOrder({"카카오톡", "메모"});
    TestClient& kakao = *clients[0];
    minimize(kakao.window());
    ASSERT_TRUE(desk.waitFor([&] { return hidden(kakao.window()); }, 3));
    ASSERT_TRUE(activate(clients[1]->window()));

    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    for (std::uint8_t key : {kZ, kZ, kD}) keys.tap(key);
    releaseHold();
    EXPECT_TRUE(activeIs(kakao.window()));
    EXPECT_FALSE(hidden(kakao.window()));
    EXPECT_TRUE(typedReaches(kakao));
}

TEST_F(Switch, AWindowOnTheOtherDesktopIsReached) {
    TestClient& kakao = open("카카오톡");
    ASSERT_TRUE(moveToDesktop(kakao.window(), 1));
    TestClient& memo = open("메모");
    ASSERT_TRUE(activate(memo.window()));
    ASSERT_EQ(currentDesktop(), 0u);

    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    for (std::uint8_t key : {kZ, kZ, kD}) keys.tap(key);
    releaseHold();
    EXPECT_TRUE(activeIs(kakao.window()));
    EXPECT_EQ(currentDesktop(), 1u);
    EXPECT_TRUE(typedReaches(kakao));
}

TEST_F(Switch, AWindowOnADesktopBeyondTheCountIsReachedHereAndQuickTapsKeepWorking) {
    TestClient& far = open("먼 창");
    TestClient& near = open("가까운 창");
    ASSERT_TRUE(activate(far.window()));
    ASSERT_TRUE(settle(far));
    // The window manager puts it on the other desktop...
    ASSERT_TRUE(moveToDesktop(far.window(), 1));
    ASSERT_TRUE(activate(near.window()));
    // ...and then its client names a desktop that does not exist (there are two).
    const std::uint32_t beyond = 7;
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, far.window(),
                        desk.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &beyond);
    desk.sync();
    ASSERT_TRUE(settle(near));

    // Listed here, second: a quick tap brings it to this desktop.
    holdAndTab();
    releaseHold();
    EXPECT_TRUE(activeIs(far.window()));
    EXPECT_EQ(currentDesktop(), 0u);
    EXPECT_TRUE(typedReaches(far));
    ASSERT_TRUE(settle(far));
    for (TestClient* expected : {&near, &far, &near}) {
        holdAndTab();
        releaseHold();
        EXPECT_TRUE(activeIs(expected->window()));
        ASSERT_TRUE(settle(*expected));
    }
    EXPECT_TRUE(typedReaches(near));
}

TEST_F(Switch, TheOpenPanelIsLaidOutAgainForAScreenThatChangedSize) {
    openInOrder({"하나", "둘", "셋", "넷", "다섯", "여섯", "일곱", "여덟"});
    auto xrandr = [](std::vector<std::string> args) {
        args.insert(args.begin(), "xrandr");
        ChildProcess run(args, {.quiet = true});
        return run.wait(10) == 0;
    };
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    auto panelGeometry = [&] {
        Geometry g;
        auto* r = xcb_get_geometry_reply(desk.xcb(), xcb_get_geometry(desk.xcb(), pennik->panel()),
                                         nullptr);
        if (r) g = {r->x, r->y, r->width, r->height};
        std::free(r);
        return g;
    };
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    keys.tap(KeyInjector::kTab);  // the third
    ASSERT_TRUE(desk.waitFor([&] { return panelGeometry().width > 1024; }, 3));
    const Geometry wide = panelGeometry();

    // Xvfb offers its starting size only: a smaller mode is added, then taken.
    xrandr({"--newmode", "1024x768", "60", "1024", "1024", "1024", "1024", "768", "768", "768",
            "768"});
    xrandr({"--addmode", "screen", "1024x768"});
    ASSERT_TRUE(xrandr({"--output", "screen", "--mode", "1024x768", "--fb", "1024x768"}));
    Geometry g;
    EXPECT_TRUE(desk.waitFor(
        [&] {
            g = panelGeometry();
            return g.width > 0 && g.x >= 0 && g.y >= 0 && g.x + g.width <= 1024 &&
                   g.y + g.height <= 768;
        },
        5))
        << g.x << "," << g.y << " " << g.width << "x" << g.height;
    EXPECT_NEAR(g.x + g.width / 2.0, 512, 2);
    EXPECT_NEAR(g.y + g.height / 2.0, 384, 2);
    EXPECT_GT(g.height, wide.height);  // more rows of tiles
    releaseHold();
    EXPECT_TRUE(activeIs(clients[5]->window()));
    EXPECT_TRUE(xrandr({"--output", "screen", "--mode", "1920x1080", "--fb", "1920x1080"}));
    EXPECT_TRUE(typedReaches(*clients[5]));
}

TEST_F(Switch, AClickOutsideThePanelClosesItWithoutSwitching) {
    openInOrder({"둘째", "첫째"});
    TestClient& front = *clients[1];
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    if (desk.windowManager() == "i3") {
        // i3 tiles the whole screen: no bare desktop to click. The front
        // window's bottom corner is outside the panel too.
        xcb_connection_t* c = desk.xcb();
        auto* at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, front.window(), desk.root(), 0, 0), nullptr);
        auto* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, front.window()), nullptr);
        ASSERT_TRUE(at && size);
        keys.moveTo(static_cast<std::int16_t>(at->dst_x + 10),
                    static_cast<std::int16_t>(at->dst_y + size->height - 10));
        std::free(at);
        std::free(size);
    } else {
        keys.moveTo(5, 1075);  // the desktop's corner, far from the panel
    }
    keys.click(1);
    EXPECT_TRUE(pennik->waitPanel(false));
    releaseHold();
    EXPECT_EQ(desk.activeWindow(), front.window());
    EXPECT_TRUE(typedReaches(front));
}

TEST_F(Switch, TheWindowManagerRestartedUnderneath) {
    if (desk.windowManager() != "openbox") GTEST_SKIP() << "restarts openbox by its own command";
    openInOrder({"둘째", "첫째"});
    // The manager says it is back by setting its check window afresh (the
    // same id, as often as not): watched on a connection of the test's own.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_atom_t check = desk.atom("_NET_SUPPORTING_WM_CHECK");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, desk.root(), XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ChildProcess restart({"openbox", "--restart"}, {.quiet = true});
    bool back = false;
    EXPECT_TRUE(desk.waitFor(
        [&] {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev);
                if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->atom == check &&
                    p->state == XCB_PROPERTY_NEW_VALUE)
                    back = true;
                std::free(ev);
            }
            return back && desk.inClientList(clients[0]->window()) &&
                   desk.inClientList(clients[1]->window());
        },
        10));
    xcb_disconnect(c);
    ASSERT_TRUE(activate(clients[1]->window()));
    ASSERT_TRUE(settle(*clients[1]));
    holdAndTab();
    releaseHold();
    EXPECT_TRUE(activeIs(clients[0]->window()));
    EXPECT_TRUE(typedReaches(*clients[0]));
}

TEST_F(Switch, TheStickyListStaysAfterTheReleaseAndReturnPicks) {
    openInOrder({"둘째", "첫째"});
    keys.press(KeyInjector::kAltL);
    keys.press(KeyInjector::kControlL);
    keys.tap(KeyInjector::kTab);
    keys.release(KeyInjector::kControlL);
    releaseHold();
    ASSERT_TRUE(pennik->waitPanel(true));
    EXPECT_EQ(desk.activeWindow(), clients[1]->window());
    keys.tap(KeyInjector::kReturn);
    EXPECT_TRUE(activeIs(clients[0]->window()));
    EXPECT_TRUE(pennik->waitPanel(false));
    EXPECT_TRUE(typedReaches(*clients[0]));
}

TEST_F(Switch, HoldAndGraveStayWithinTheFrontApplication) {
    TestClient& app = open("첫 창");
    ASSERT_TRUE(app.command("open 둘째 창"));
    const std::vector<std::uint32_t> pid{static_cast<std::uint32_t>(app.pid())};
    xcb_window_t second = XCB_NONE;
    ASSERT_TRUE(desk.waitFor(
        [&] {
            for (xcb_window_t w : desk.clientList())
                if (w != app.window() && desk.cardinals(w, "_NET_WM_PID") == pid) second = w;
            return second != XCB_NONE;
        },
        5));
    TestClient& other = open("다른 앱");
    // Used in this order: the second window, the other application, the first window.
    ASSERT_TRUE(activate(second));
    ASSERT_TRUE(settle(app.pid(), second));
    ASSERT_TRUE(activate(other.window()));
    ASSERT_TRUE(settle(other));
    ASSERT_TRUE(activate(app.window()));
    ASSERT_TRUE(settle(app));

    keys.press(KeyInjector::kAltL);
    keys.tap(KeyInjector::kGrave);
    releaseHold();
    EXPECT_TRUE(activeIs(second));
    EXPECT_TRUE(typedReaches(app));
}

}  // namespace
}  // namespace pennik::e2e
