// What the list does to windows under a real window manager: closing, the
// shown desktop, windows that stop answering or go while listed.
#include <gtest/gtest.h>

#include "tests/e2e/fixture/E2eTest.h"

namespace pennik::e2e {
namespace {

using Windows = E2eTest;

TEST_F(Windows, DeleteClosesTheSelectedOneAndOneThatDoesNotAnswerBeeps) {
    open("멈출 창", {"--ping"});
    open("닫힐 창");
    open("앞 창", {"--bells"});  // hears every bell on the server
    TestClient& stubborn = *clients[0];
    TestClient& victim = *clients[1];
    TestClient& front = *clients[2];
    ASSERT_TRUE(activate(stubborn.window()));
    ASSERT_TRUE(settle(stubborn));
    ASSERT_TRUE(activate(victim.window()));
    ASSERT_TRUE(settle(victim));
    ASSERT_TRUE(activate(front.window()));
    ASSERT_TRUE(settle(front));

    holdAndTab();  // the one to close
    ASSERT_TRUE(pennik->waitPanel(true));
    const int width = panelWidth();
    keys.tap(kDelete);
    EXPECT_TRUE(desk.waitFor([&] { return !desk.inClientList(victim.window()); }, 5));
    // The list stays open, one tile fewer, the selection where it was: on the
    // stubborn one. A close that went through is not answered with a bell.
    ASSERT_TRUE(desk.waitFor([&] { return panelWidth() != width; }, 5));
    ASSERT_TRUE(front.command("sync"));
    for (const std::string& line : front.lines()) EXPECT_NE(line, "bell");

    // It stops answering: asked, no answer, one bell, and it stays.
    stubborn.stop();
    keys.tap(kDelete);
    EXPECT_TRUE(front.waitLine("bell", 5));
    EXPECT_TRUE(desk.inClientList(stubborn.window()));
    keys.tap(KeyInjector::kEscape);
    releaseHold();
    EXPECT_TRUE(pennik->waitPanel(false));
    EXPECT_EQ(desk.activeWindow(), front.window());
    EXPECT_TRUE(typedReaches(front));
    ASSERT_TRUE(front.command("sync"));
    for (const std::string& line : front.lines()) EXPECT_NE(line, "bell");
    stubborn.resume();
}

TEST_F(Windows, ShowDesktopThenAPickBringsBackThatWindowAlone) {
    if (desk.windowManager() == "i3")
        GTEST_SKIP() << "i3 has no shown desktop (_NET_SHOWING_DESKTOP)";
    // xfwm4 marks the windows it puts away for the shown desktop minimised
    // (_NET_WM_STATE_HIDDEN, Iconic), like those minimised before: the
    // program cannot yet tell them apart, and they all come back.
    if (desk.windowManager() == "xfwm4")
        GTEST_SKIP() << "xfwm4's shown desktop reads as every window minimised";
    openInOrder({"다른 창", "고를 창"});
    TestClient& other = *clients[0];
    TestClient& picked = *clients[1];
    showDesktop(true);
    ASSERT_TRUE(showingDesktop());
    ASSERT_FALSE(viewable(picked.window()));

    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    // Over the empty desktop the panel is there and painted.
    EXPECT_TRUE(desk.waitFor([&] { return panelPainted(); }, 3));
    releaseHold();
    EXPECT_TRUE(activeIs(picked.window()));
    EXPECT_TRUE(desk.waitFor([&] { return viewable(picked.window()); }, 3));
    EXPECT_FALSE(viewable(other.window()));
    EXPECT_TRUE(typedReaches(picked));
}

TEST_F(Windows, AStoppedClientDoesNotHoldUpTheSwitch) {
    openInOrder({"멈출 창", "둘째", "첫째"});
    TestClient& stopped = *clients[0];
    stopped.stop();
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    keys.tap(KeyInjector::kTab);  // the stopped one, third
    releaseHold();
    // The window manager makes it active whether or not it answers.
    EXPECT_TRUE(activeIs(stopped.window(), 5));
    stopped.resume();
    EXPECT_TRUE(typedReaches(stopped));
}

TEST_F(Windows, AWindowThatClosesWhileShownLeavesTheList) {
    openInOrder({"남을 창", "사라질 창", "앞 창"});
    TestClient& stays = *clients[0];
    TestClient& goes = *clients[1];
    holdAndTab();  // selects the one that goes
    ASSERT_TRUE(pennik->waitPanel(true));
    const int width = panelWidth();
    ASSERT_TRUE(goes.command("close"));
    ASSERT_TRUE(desk.waitFor([&] { return !desk.inClientList(goes.window()); }, 3));
    // Its tile goes; the selection stays in its place, on the next window,
    // and the release picks that one.
    ASSERT_TRUE(desk.waitFor([&] { return panelWidth() != width; }, 5));
    releaseHold();
    EXPECT_TRUE(pennik->waitPanel(false));
    EXPECT_TRUE(desk.waitFor(
        [&] {
            return desk.activeWindow() == stays.window() && desk.inputFocus() == stays.window();
        },
        3));
    EXPECT_TRUE(typedReaches(stays));
}

}  // namespace
}  // namespace pennik::e2e
