// A switch while the window manager goes and another comes (restarted,
// replaced, crashed): the panel stays, and the release still reaches the
// chosen window, read from the server.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/e2e/fixture/E2eTest.h"

namespace pennik::e2e {
namespace {

using ManagerChange = E2eTest;

TEST_F(ManagerChange, TheReleaseReachesThePickAcrossARestartOrAReplacement) {
    open("둘째");
    open("첫째");
    struct Case {
        const char* what;
        int signal;  // the old one's end; 0: replaced by the new one
    };
    const Case cases[] = {{"restarted", SIGTERM}, {"replaced", 0}, {"crashed", SIGKILL}};
    TestClient* front = clients[1].get();
    TestClient* other = clients[0].get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A manager that starts may focus a window of its choice: the order is set afresh.
        ASSERT_TRUE(activate(other->window()));
        ASSERT_TRUE(settle(*other));
        ASSERT_TRUE(activate(front->window()));
        ASSERT_TRUE(settle(*front));
        holdAndTab();
        ASSERT_TRUE(pennik->waitPanel(true));
        const xcb_window_t panel = pennik->panel();
        if (c.signal) desk.stopWindowManager(c.signal);
        std::string why;
        ASSERT_TRUE(desk.startWindowManager(c.signal == 0, &why)) << why;
        ASSERT_TRUE(desk.waitFor(
            [&] {
                return desk.inClientList(front->window()) && desk.inClientList(other->window());
            },
            5));
        // The same panel, still shown, over the windows the new manager framed.
        EXPECT_EQ(pennik->panel(), panel);
        EXPECT_TRUE(viewable(panel));
        releaseHold();
        EXPECT_TRUE(activeIs(other->window()));
        EXPECT_TRUE(desk.waitFor([&] { return desk.inputFocus() == other->window(); }, 3));
        EXPECT_TRUE(pennik->waitPanel(false));
        EXPECT_TRUE(typedReaches(*other));
        std::swap(front, other);
    }
}

TEST_F(ManagerChange, WithNoManagerTheReleaseFocusesThePickItselfAndTheNextManagerKeepsIt) {
    openInOrder({"둘째", "첫째"});
    TestClient& pick = *clients[0];
    holdAndTab();
    ASSERT_TRUE(pennik->waitPanel(true));
    desk.stopWindowManager(SIGTERM);
    releaseHold();
    // Past the wait for a manager that does not come.
    EXPECT_TRUE(desk.waitFor([&] { return desk.inputFocus() == pick.window(); }, 5));
    EXPECT_TRUE(pennik->waitPanel(false));
    EXPECT_TRUE(typedReaches(pick));

    std::string why;
    ASSERT_TRUE(desk.startWindowManager(false, &why)) << why;
    EXPECT_TRUE(activeIs(pick.window()));
    ASSERT_TRUE(settle(pick));
    // Back to the other with a quick tap, under the new manager.
    holdAndTab();
    releaseHold();
    EXPECT_TRUE(activeIs(clients[1]->window()));
    EXPECT_TRUE(typedReaches(*clients[1]));
}

}  // namespace
}  // namespace pennik::e2e
