/*
 * Checks which accessibility notifications the simulated desktop sends to an observer, in what
 * order and on which thread. The fixture registers names from a background job, the observer is
 * then attached to the main run loop, and changes to the desktop arrive in the heard list once the
 * dispatcher has run. Attaching is a separate step, and changes made before it are lost. Tests
 * clear the heard list between phases so that each comparison covers one group of changes.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

const std::vector<std::string> kNotes = {"AXWindowCreated",        "AXFocusedWindowChanged",
                                         "AXMainWindowChanged",    "AXWindowMiniaturized",
                                         "AXWindowDeminiaturized", "AXApplicationHidden",
                                         "AXApplicationShown"};

struct Heard {
    std::string name;
    pid_t32 pid;
    std::uint32_t window;  // 0 for the application element
    bool onMain;
};

// The reference members are initialised from sim, so sim has to stay declared before them.
struct SimObserverTest : ::testing::Test {
    SimDesktop sim;
    Accessibility& ax = sim.platform().accessibility;
    SimApp& app = sim.launch({.name = "Finder"});
    std::vector<Heard> heard;

    // Registers the given notifications on a background job, as the program does.
    AXObserver observe(const std::vector<std::string>& names, int* successes = nullptr) {
        // The job fills these two locals by reference. That works because runUntilIdle below
        // finishes the job before the function returns them.
        AXObserver observer;
        int ok = 0;
        sim.dispatch().background(QoS::utility, [&] {
            ax.observerCreate(
                app.pid(),
                [this](const AXObserver&, const AXUIElement& e, const std::string& name) {
                    pid_t32 pid = 0;
                    ax.getPid(e, pid);
                    // Stays 0 when the element is the application and not a window, which is how
                    // the tests tell the two apart.
                    std::uint32_t window = 0;
                    auto getWindow = std::get<AXUIElementGetWindowFn>(
                        *sim.platform().symbols.find(kGlobalNamespace, "_AXUIElementGetWindow"));
                    getWindow(e, &window);
                    heard.push_back({name, pid, window, sim.dispatch().isMainThread()});
                },
                observer);
            AXUIElement element = ax.createApplication(app.pid());
            for (auto& n : names)
                if (ax.observerAddNotification(observer, element, n) == kAXErrorSuccess) ++ok;
        });
        sim.dispatch().runUntilIdle();
        if (successes) *successes = ok;
        return observer;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& h : heard) out.push_back(h.name);
        return out;
    }
};

TEST_F(SimObserverTest, DesktopChangesReachRegisteredObserversOnTheMainThread) {
    AXObserver observer = observe(kNotes);
    ax.addToMainRunLoop(observer);

    WindowId w = sim.open(app, {.title = "Desktop"});
    sim.dispatch().runUntilIdle();
    // One opened window gives three notifications, in this order: created, then focused, then
    // main.
    EXPECT_EQ(names(), (std::vector<std::string>{"AXWindowCreated", "AXFocusedWindowChanged",
                                                 "AXMainWindowChanged"}));
    EXPECT_EQ(heard.front().window, w);
    EXPECT_TRUE(heard.front().onMain);

    heard.clear();
    sim.minimize(w);
    sim.deminimize(w);
    sim.hide(app);
    sim.unhide(app);
    sim.dispatch().runUntilIdle();
    // Bringing the window back also gives it focus and main status, so four calls make six
    // entries. Index 4 is therefore the hiding of the application, which carries the pid but no
    // window.
    EXPECT_EQ(names(), (std::vector<std::string>{"AXWindowMiniaturized", "AXWindowDeminiaturized",
                                                 "AXFocusedWindowChanged", "AXMainWindowChanged",
                                                 "AXApplicationHidden", "AXApplicationShown"}));
    EXPECT_EQ(heard[0].window, w);
    EXPECT_EQ(heard[4].window, 0u);
    EXPECT_EQ(heard[4].pid, app.pid());

    heard.clear();
    ax.removeFromMainRunLoop(observer);
    sim.open(app, {.title = "more"});
    sim.dispatch().runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(SimObserverTest, OnlyRegisteredNotificationsAndNothingBeforeTheRunLoop) {
    AXObserver observer = observe({"AXWindowMiniaturized"});
    WindowId w = sim.open(app, {.title = "a"});
    sim.minimize(w);
    sim.dispatch().runUntilIdle();
    EXPECT_TRUE(heard.empty());

    ax.addToMainRunLoop(observer);
    sim.deminimize(w);
    sim.minimize(w);
    sim.dispatch().runUntilIdle();
    // The earlier minimise is not replayed after attaching, and the deminimise was not registered
    // for, so just the last call is heard.
    EXPECT_EQ(names(), std::vector<std::string>{"AXWindowMiniaturized"});
}

TEST_F(SimObserverTest, StillLaunchingApplicationRefusesRegistration) {
    // Each refusal covers a whole observe call and not a single name: the first two calls register
    // 0 of the 7 names and the third registers all 7. Counting per name would have given 5 on the
    // first call.
    app.failedRegistrations = 2;
    int ok = -1;
    observe(kNotes, &ok);
    EXPECT_EQ(ok, 0);
    observe(kNotes, &ok);
    EXPECT_EQ(ok, 0);
    observe(kNotes, &ok);
    EXPECT_EQ(ok, 7);

    app.launchingUntil = sim.dispatch().now() + 1.0;
    observe(kNotes, &ok);
    EXPECT_EQ(ok, 0);
    // Simulated time moves to exactly launchingUntil, and registration already succeeds at that
    // moment.
    sim.dispatch().runFor(1.0);
    observe(kNotes, &ok);
    EXPECT_EQ(ok, 7);

    AXObserver none;
    // A pid without an application gives an error and leaves the observer empty.
    EXPECT_NE(ax.observerCreate(
                  99999, [](auto&, auto&, auto&) {}, none),
              kAXErrorSuccess);
    EXPECT_FALSE(none);
}

TEST_F(SimObserverTest, QuitApplicationIsSilent) {
    AXObserver observer = observe(kNotes);
    ax.addToMainRunLoop(observer);
    sim.quit(app);
    sim.dispatch().runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace pennik
