// The whole switch on sway as a user does it: the compositor's binding runs `pennik --open`,
// the keys come from a keyboard on the seat, the windows are real clients; what happened is
// read from the compositor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/wayland/e2e/WaylandE2eTest.h"
#include "tests/wayland/fixture/VirtualPointer.h"

namespace pennik::wltest {
namespace {

using Switch = WaylandE2eTest;

TEST_F(Switch, HoldTabAndReleasePicksTheSecondMostRecent) {
    openInOrder({"second", "front"});
    TestWindow& second = *windows[0];
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    // (While the list's keyboard surface is there sway names no view focused.)
    releaseHold();
    EXPECT_TRUE(focusIs(second));
    EXPECT_TRUE(waitPanel(false));
    EXPECT_TRUE(typedReaches(second));
}

TEST_F(Switch, QuickTapGoesBackWithoutAPanel) {
    openInOrder({"first", "second"});
    TestWindow& first = *windows[0];
    TestWindow& second = *windows[1];
    holdAndTab();
    releaseHold();
    ASSERT_TRUE(focusIs(first));
    // The panel is due only after a held key's delay: it never comes.
    EXPECT_FALSE(waitPanel(true, 0.4));
    EXPECT_TRUE(typedReaches(first));

    // And back again.
    holdAndTab();
    releaseHold();
    EXPECT_TRUE(focusIs(second));
    EXPECT_TRUE(typedReaches(second));
}

TEST_F(Switch, TabAgainWhileHeldMovesOnAndShiftTabBack) {
    openInOrder({"third", "second", "front"});
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    // Tab again goes through the binding again; Shift+Tab through its own.
    ASSERT_TRUE(changes([&] { keys->tap(KEY_TAB); }));  // the third
    keys->press(KEY_LEFTSHIFT);
    ASSERT_TRUE(changes([&] { keys->tap(KEY_TAB); }));  // the second
    ASSERT_TRUE(changes([&] { keys->tap(KEY_TAB); }));  // the front
    keys->release(KEY_LEFTSHIFT);
    // The arrows reach the panel's keyboard directly.
    keys->tap(KEY_RIGHT);  // the second
    keys->tap(KEY_RIGHT);  // the third
    releaseHold();
    EXPECT_TRUE(focusIs(*windows[0]));
    EXPECT_TRUE(typedReaches(*windows[0]));
}

TEST_F(Switch, TypedKoreanKeystrokesFilterToTheApp) {
    // 카카오톡 is the oldest: without the filter Tab would not reach it.
    openInOrder({"카카오톡", "메모", "Terminal", "README.md"});
    TestWindow& kakao = *windows[0];
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    ASSERT_TRUE(keys->type("zzd"));  // ㅋㅋㅇ by place
    releaseHold();
    EXPECT_TRUE(focusIs(kakao));
    EXPECT_TRUE(typedReaches(kakao));
}

TEST_F(Switch, OnAKoreanLayoutTheSameKeysFilterAlike) {
    std::string why;
    keys = VirtualKeyboard::create(*sway, &why, "kr");
    ASSERT_TRUE(keys) << why;
    openInOrder({"카카오톡", "메모", "Terminal"});
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    ASSERT_TRUE(keys->type("zzd"));
    releaseHold();
    EXPECT_TRUE(focusIs(*windows[0]));
}

TEST_F(Switch, HoldAndGraveStayWithinTheFrontApplication) {
    // Two windows of one application around another's: Alt+` skips the other.
    for (auto [appId, title] :
         {std::pair{"editor", "a.txt"}, {"viewer", "사진"}, {"editor", "b.txt"}})
        ASSERT_TRUE(focusIs(open(appId, title)));
    ASSERT_TRUE(settle(3));
    keys->press(KEY_LEFTALT);
    keys->tap(KEY_GRAVE);
    ASSERT_TRUE(waitPanel(true));
    releaseHold();
    EXPECT_TRUE(focusIs(*windows[0]));
    EXPECT_TRUE(typedReaches(*windows[0]));
}

TEST_F(Switch, TheStickyListStaysAfterTheReleaseAndReturnPicks) {
    openInOrder({"third", "second", "front"});
    keys->press(KEY_LEFTALT);
    keys->chord(KEY_LEFTCTRL, {KEY_TAB});
    ASSERT_TRUE(waitPanel(true));
    releaseHold();                                        // on the second, and it stays
    ASSERT_TRUE(changes([&] { keys->tap(KEY_RIGHT); }));  // the third
    keys->tap(KEY_ENTER);
    EXPECT_TRUE(focusIs(*windows[0]));
    EXPECT_TRUE(waitPanel(false));
    EXPECT_TRUE(typedReaches(*windows[0]));
}

TEST_F(Switch, EscapeCancelsAndTheKeyboardIsFree) {
    openInOrder({"second", "front"});
    TestWindow& front = *windows[1];
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    keys->tap(KEY_ESC);
    EXPECT_TRUE(waitPanel(false));
    releaseHold();
    EXPECT_TRUE(typedReaches(front));
    EXPECT_TRUE(front.focused());
}

TEST_F(Switch, AWindowInTheScratchpadComesBackFocusedAndShown) {
    // sway minimises nothing: its scratchpad is where a window goes out of sight.
    openInOrder({"카카오톡", "메모"});
    TestWindow& kakao = *windows[0];
    ASSERT_TRUE(sway->ipc("[con_id=" + std::to_string(kakao.id()) + "] move scratchpad"));
    ASSERT_TRUE(sway->waitFor(
        [&] {
            auto v = kakao.view();
            return v && v->inScratchpad() && !v->visible;
        },
        3));
    ASSERT_TRUE(focusIs(*windows[1]));

    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    ASSERT_TRUE(keys->type("zzd"));
    releaseHold();
    EXPECT_TRUE(focusIs(kakao));
    auto v = kakao.view();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->visible);
    EXPECT_FALSE(v->inScratchpad());
    EXPECT_TRUE(typedReaches(kakao));
}

TEST_F(Switch, AClickOnATilePicksIt) {
    std::string why;
    auto pointer = VirtualPointer::create(*sway, &why);
    ASSERT_TRUE(pointer) << why;
    openInOrder({"카카오톡", "메모", "Terminal"});
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    auto shot = picture();
    ASSERT_TRUE(shot);
    auto panel = shot->boundsOfOther(colors);
    ASSERT_TRUE(panel);
    // Three tiles side by side in the panel, front first: the last is the oldest.
    const int width = panel->right - panel->left;
    ASSERT_TRUE(pointer->moveTo(panel->left + width * 5 / 6, (panel->top + panel->bottom) / 2));
    ASSERT_TRUE(pointer->click(BTN_LEFT));
    EXPECT_TRUE(focusIs(*windows[0]));
    EXPECT_TRUE(waitPanel(false));
    releaseHold();
    EXPECT_TRUE(typedReaches(*windows[0]));
}

TEST_F(Switch, TheCompositorKilledInTheMiddleEndsTheProgramWithOneLine) {
    openInOrder({"second", "front"});
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    pennik->pump();
    const std::size_t before = pennik->log().size();
    sway->kill();
    auto status = pennik->waitExit(10);
    ASSERT_TRUE(status) << "the program is still running without its compositor";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
    ASSERT_EQ(pennik->log().size() - before, 1u) << pennik->logText();
    EXPECT_NE(pennik->log().back().find("compositor went away"), std::string::npos);
    // Its windows go too, and nothing of the session is left running.
    for (auto& w : windows) EXPECT_TRUE(w->waitExit(5));
    EXPECT_TRUE(sway->processesLeft().empty());
    stopCleanly = false;
    keys.reset();
}

}  // namespace
}  // namespace pennik::wltest
