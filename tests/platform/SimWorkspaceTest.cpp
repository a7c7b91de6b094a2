/*
 * Exercises the simulated desktop's workspace service: its notifications, its list of running
 * applications, and the handles through which an application is hidden or activated. Each test
 * builds its own SimDesktop, acts on it directly or through a handle, and runs the dispatcher by
 * hand, since queued deliveries and delayed effects show only once it has run. The desktop also
 * logs requests, which lets a test tell what was asked for from what took effect.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

TEST(SimWorkspace, LaunchActivateQuitAreNotifiedOnTheMainQueue) {
    SimDesktop sim;
    Workspace& ws = sim.platform().workspace;
    std::vector<std::pair<std::string, std::int32_t>> seen;
    for (const char* name : {NSWorkspaceDidLaunchApplicationNotification,
                             NSWorkspaceDidActivateApplicationNotification,
                             NSWorkspaceDidTerminateApplicationNotification,
                             NSWorkspaceActiveSpaceDidChangeNotification})
        ws.addObserver(name, [&](const WorkspaceNotification& n) {
            EXPECT_TRUE(sim.dispatch().isMainThread());
            auto app = n.application();
            // A change of space names no application, so it is recorded with pid 0, the value the
            // third entry is compared with below.
            seen.emplace_back(n.name, app ? app->processIdentifier() : 0);
        });

    auto& app = sim.launch({.name = "Safari", .bundleId = "com.apple.Safari"});
    sim.activate(app);
    EXPECT_TRUE(seen.empty());  // delivered through the main queue
    sim.dispatch().runUntilIdle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0],
              std::pair(std::string(NSWorkspaceDidLaunchApplicationNotification), app.pid()));
    EXPECT_EQ(seen[1].first, NSWorkspaceDidActivateApplicationNotification);
    EXPECT_EQ(ws.frontmostApplication()->processIdentifier(), app.pid());

    auto display = sim.displays().front();
    sim.switchSpace(display, sim.addSpace(display));
    sim.quit(app);
    sim.dispatch().runUntilIdle();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], std::pair(std::string(NSWorkspaceActiveSpaceDidChangeNotification), 0));
    EXPECT_EQ(seen[3].first, NSWorkspaceDidTerminateApplicationNotification);
    EXPECT_FALSE(ws.runningApplication(app.pid()));
    EXPECT_FALSE(ws.frontmostApplication());
}

TEST(SimWorkspace, RunningApplicationsAndTheProgramItself) {
    SimDesktop sim;
    auto& app = sim.launch(
        {.name = "카카오톡", .bundleId = "com.kakao.talk", .policy = ActivationPolicy::accessory});
    auto apps = sim.platform().workspace.runningApplications();
    // One application was launched, yet two are listed: the program itself comes first.
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0]->processIdentifier(), sim.platform().process.processIdentifier());
    EXPECT_EQ(apps[1]->localizedName(), "카카오톡");
    EXPECT_EQ(apps[1]->bundleIdentifier(), "com.kakao.talk");
    EXPECT_EQ(apps[1]->executablePath(), "/Applications/카카오톡.app/Contents/MacOS/카카오톡");
    EXPECT_EQ(apps[1]->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(apps[1]->icon()->empty());
    EXPECT_EQ(apps[1], app.handle());
}

TEST(SimWorkspace, HandleHideTakesEffectAfterTheLatencyAndMovesTheFront) {
    SimDesktop sim;
    // In virtual seconds: a hide asked for at 0 shows at 0.05, so the checks at 0.01 and at 0.01 +
    // 0.05 = 0.06 fall on either side of it.
    sim.settings.hideLatency = 0.05;
    auto& first = sim.launch({.name = "A"});
    auto& second = sim.launch({.name = "B"});
    WindowId a = sim.open(first, {.title = "a"});
    WindowId b = sim.open(second, {.title = "b"});
    sim.activate(first);
    sim.activate(second);

    RunningApp handle = second.handle();
    sim.dispatch().background(QoS::userInteractive, [&] { EXPECT_TRUE(handle->hide()); });
    sim.dispatch().runFor(0.01);
    EXPECT_TRUE(sim.onScreen(b));  // not yet
    sim.dispatch().runFor(0.05);
    EXPECT_FALSE(sim.onScreen(b));
    EXPECT_TRUE(handle->isHidden());
    EXPECT_EQ(sim.frontmost(), &first);
    EXPECT_TRUE(sim.onScreen(a));

    handle->activate(0);  // activating unhides
    EXPECT_FALSE(handle->isHidden());
    EXPECT_EQ(sim.frontmost(), &second);
    // The two sim.activate calls above leave no entry in the log, so it holds just the hide and
    // the activation made through the handle.
    auto requests = sim.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, Kind::hide);
    EXPECT_EQ(requests[1].kind, Kind::activate);
    EXPECT_EQ(requests[1].pid, second.pid());

    sim.platform().workspace.openURL("x-apple.systempreferences:privacy");
    sim.platform().sound.beep();
    EXPECT_EQ(sim.requests(Kind::openURL).at(0).text, "x-apple.systempreferences:privacy");
    EXPECT_EQ(sim.count(Kind::beep), 1u);
}

TEST(SimWorkspace, HandleOutlivingTheDesktopAnswersAsEnded) {
    RunningApp handle;
    {
        SimDesktop sim;
        // The handle is kept past the block, while the desktop ends at the closing brace. The
        // calls after it must answer false or nothing without needing the desktop.
        handle = sim.launch({.name = "A"}).handle();
    }
    EXPECT_FALSE(handle->hide());
    EXPECT_FALSE(handle->localizedName());
}

}  // namespace
}  // namespace pennik
