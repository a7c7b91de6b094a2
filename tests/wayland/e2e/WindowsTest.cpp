// What the list does to windows on sway: closing one, and windows that come and go while it
// is shown.
#include <gtest/gtest.h>

#include "tests/wayland/e2e/WaylandE2eTest.h"

namespace pennik::wltest {
namespace {

using Windows = WaylandE2eTest;

TEST_F(Windows, DeleteClosesTheSelectedOneAndTheListStays) {
    openInOrder({"stays", "goes", "front"});
    TestWindow& stays = *windows[0];
    TestWindow& goes = *windows[1];
    TestWindow& front = *windows[2];
    holdAndTab();  // the one to close
    ASSERT_TRUE(waitPanel(true));
    const std::size_t area = panelArea();
    keys->tap(KEY_DELETE);
    EXPECT_TRUE(goes.waitExit(5));
    EXPECT_TRUE(sway->waitFor([&] { return !goes.view(); }, 3));
    // The list stays open, one tile fewer, the selection where it was: now on the next one.
    EXPECT_TRUE(panelShrinksBelow(area));
    releaseHold();
    EXPECT_TRUE(focusIs(stays));
    EXPECT_TRUE(front.view());
    EXPECT_TRUE(typedReaches(stays));
}

TEST_F(Windows, AWindowThatClosesWhileShownLeavesTheListAndTheNextIsPicked) {
    openInOrder({"stays", "goes", "front"});
    TestWindow& stays = *windows[0];
    TestWindow& goes = *windows[1];
    holdAndTab();  // selects the one that goes
    ASSERT_TRUE(waitPanel(true));
    const std::size_t area = panelArea();
    goes.kill();
    ASSERT_TRUE(sway->waitFor([&] { return !goes.view(); }, 3));
    // Its tile goes; the selection stays in its place, on the next window.
    ASSERT_TRUE(panelShrinksBelow(area));
    releaseHold();
    EXPECT_TRUE(focusIs(stays));
    EXPECT_TRUE(waitPanel(false));
    EXPECT_TRUE(typedReaches(stays));
}

TEST_F(Windows, AWindowOpenedWhileShownJoinsTheList) {
    openInOrder({"second", "front"});
    holdAndTab();
    ASSERT_TRUE(waitPanel(true));
    const std::size_t area = panelArea();
    // It does not take the focus (the compositor's rule for "late…"): a pick of it is the
    // program's.
    TestWindow& late = open("late", "Newcomer");
    ASSERT_FALSE(late.focused());
    // A tile more.
    ASSERT_TRUE(sway->waitFor([&] { return panelArea() > area; }, 3));
    ASSERT_TRUE(keys->type("newc"));
    releaseHold();
    EXPECT_TRUE(focusIs(late));
    EXPECT_TRUE(typedReaches(late));
}

}  // namespace
}  // namespace pennik::wltest
