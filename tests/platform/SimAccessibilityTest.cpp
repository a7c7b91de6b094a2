/*
 * Drives the simulated accessibility interface against a small desktop and checks both what calls
 * return and what they change. Element calls are made inside background jobs, because the
 * simulator reports a violation when one is made on the main thread. A test sets up windows
 * through sim, runs its calls through inBackground, then reads the captured results, the desktop's
 * state or the recorded requests. Delays and timeouts pass on the dispatcher's virtual clock.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

// A small desktop and a way to run one call on a background job.
struct SimAccessibilityTest : ::testing::Test {
    SimDesktop sim;
    // Members are initialised in declaration order, so sim must stay above ax and app, which are
    // both obtained from it.
    Accessibility& ax = sim.platform().accessibility;
    SimApp& app = sim.launch({.name = "Mail", .bundleId = "com.example.mail"});

    // Queues the job and runs the dispatcher until nothing is left, so the job may capture the
    // test's locals by reference and its results can be read on the next line. Work that the job
    // sets off, such as a delayed hide, has also happened by then.
    template <class F>
    void inBackground(F f) {
        sim.dispatch().background(QoS::userInitiated, f);
        sim.dispatch().runUntilIdle();
    }
    // Turns a window list into window numbers, keeping its order. The value must hold an array of
    // elements, so check the error of the call that filled it first.
    std::vector<std::uint32_t> windowNumbers(const AXValue& list) {
        std::vector<std::uint32_t> out;
        // The function is looked up by symbol name, as it is not a method of the accessibility
        // interface.
        auto getWindow = std::get<AXUIElementGetWindowFn>(
            *sim.platform().symbols.find(kGlobalNamespace, "_AXUIElementGetWindow"));
        for (auto& e : *list.get<AXValue::Array>()) {
            std::uint32_t id = 0;
            EXPECT_EQ(getWindow(*e.get<AXUIElement>(), &id), kAXErrorSuccess);
            out.push_back(id);
        }
        return out;
    }
};

// Three windows separate the two conditions: "inbox" is on the current desktop, "draft" is on
// another and is left out, and "note" is on that other desktop too but is listed because it is
// minimised.
TEST_F(SimAccessibilityTest, WindowsListsCurrentDesktopsAndMinimisedOnly) {
    CGDirectDisplayID display = sim.displays().front();
    SpaceId other = sim.addSpace(display);
    WindowId here = sim.open(app, {.title = "inbox"});
    WindowId away = sim.open(app, {.title = "draft", .spaces = std::vector<SpaceId>{other}});
    WindowId small =
        sim.open(app, {.title = "note", .minimized = true, .spaces = std::vector<SpaceId>{other}});
    (void)away;
    AXError err = 0;
    AXValue list;
    inBackground(
        [&] { err = ax.copyAttributeValue(ax.createApplication(app.pid()), "AXWindows", list); });
    ASSERT_EQ(err, kAXErrorSuccess);
    auto ids = windowNumbers(list);
    // Sorted because the test makes no promise about the order of the list.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{here, small}));

    // With this switch on, the call reports no value although the windows still exist, which a
    // caller must tell apart from an empty list.
    app.windowsNoValue = true;
    inBackground(
        [&] { err = ax.copyAttributeValue(ax.createApplication(app.pid()), "AXWindows", list); });
    EXPECT_EQ(err, kAXErrorNoValue);
}

TEST_F(SimAccessibilityTest, WindowAttributesAndPlantedWrongTypes) {
    // The title is not valid UTF-8 and must come back byte for byte. The missing subrole must show
    // up as an error code, not as an empty text.
    WindowId w = sim.open(
        app, {.title = "\xff\xfe raw", .bounds = {0, 0, 640, 480}, .subrole = std::nullopt});
    AXUIElement e = sim.windowElement(w);
    AXValue title, size, sub, minimized, button;
    AXError subErr = 0;
    inBackground([&] {
        ax.copyAttributeValue(e, "AXTitle", title);
        ax.copyAttributeValue(e, "AXSize", size);
        subErr = ax.copyAttributeValue(e, "AXSubrole", sub);
        ax.copyAttributeValue(e, "AXMinimized", minimized);
        ax.copyAttributeValue(e, "AXCloseButton", button);
    });
    EXPECT_EQ(*title.get<std::string>(), "\xff\xfe raw");
    EXPECT_EQ(*size.get<AXSizeValue>(), (AXSizeValue{{640, 480}}));
    EXPECT_EQ(subErr, kAXErrorNoValue);
    EXPECT_EQ(*minimized.get<bool>(), false);
    EXPECT_TRUE(button.isElement());

    // Planted entries win over the window's real state: the size now arrives as text and the title
    // call fails, though neither was changed on the window.
    sim.window(w).axValues["AXSize"] = AXValue("big");
    sim.window(w).axErrors["AXTitle"] = kAXErrorCannotComplete;
    AXError titleErr = 0;
    inBackground([&] {
        ax.copyAttributeValue(e, "AXSize", size);
        titleErr = ax.copyAttributeValue(e, "AXTitle", title);
    });
    // Asking a value for a type it does not hold gives null, so callers can detect a wrong type by
    // testing the pointer.
    EXPECT_EQ(size.get<AXSizeValue>(), nullptr);
    EXPECT_EQ(*size.get<std::string>(), "big");
    EXPECT_EQ(titleErr, kAXErrorCannotComplete);
}

TEST_F(SimAccessibilityTest, UnresponsiveApplicationTimesOutOnTheVirtualClock) {
    app.unresponsive = true;
    double took = 0, tookDefault = 0;
    AXError err = 0;
    inBackground([&] {
        AXUIElement e = ax.createApplication(app.pid());
        // The limit belongs to this one element reference, not to the application. The second call
        // below goes through a new reference and so waits the full 6.0 seconds instead of 0.6.
        ax.setMessagingTimeout(e, 0.6f);
        AXValue v;
        double t0 = sim.dispatch().now();
        err = ax.copyAttributeValue(e, "AXWindows", v);
        took = sim.dispatch().now() - t0;
        // Another reference to the same application keeps the platform default.
        t0 = sim.dispatch().now();
        ax.copyAttributeValue(ax.createApplication(app.pid()), "AXWindows", v);
        tookDefault = sim.dispatch().now() - t0;
    });
    EXPECT_EQ(err, kAXErrorCannotComplete);
    EXPECT_NEAR(took, 0.6, 1e-9);
    EXPECT_NEAR(tookDefault, 6.0, 1e-9);

    app.unresponsive = false;
    // A slow answer is not a failure: 0.2 seconds is well within the default limit, so the call
    // succeeds and costs just the latency.
    app.latency = 0.2;
    inBackground([&] {
        AXValue v;
        double t0 = sim.dispatch().now();
        err = ax.copyAttributeValue(ax.createApplication(app.pid()), "AXWindows", v);
        took = sim.dispatch().now() - t0;
    });
    EXPECT_EQ(err, kAXErrorSuccess);
    EXPECT_NEAR(took, 0.2, 1e-9);
}

// The body runs on the test's own thread, which the dispatcher treats as the main one.
TEST_F(SimAccessibilityTest, ElementCallOnTheMainThreadIsAViolation) {
    std::vector<std::string> violations;
    sim.dispatch().onViolation = [&](const std::string& what) { violations.push_back(what); };
    AXValue v;
    ax.copyAttributeValue(ax.createApplication(app.pid()), "AXWindows", v);
    EXPECT_EQ(violations.size(), 1u);
    // Local calls are fine anywhere.
    pid_t32 pid = 0;
    EXPECT_EQ(ax.getPid(ax.createApplication(app.pid()), pid), kAXErrorSuccess);
    EXPECT_EQ(pid, app.pid());
    EXPECT_TRUE(ax.isProcessTrusted());
    // Still one: creating an element, reading its process id and asking about trust added nothing
    // to the count.
    EXPECT_EQ(violations.size(), 1u);
}

TEST_F(SimAccessibilityTest, WritesAndActionsChangeTheDesktopAndAreRecorded) {
    auto& other = sim.launch({.name = "Other"});
    WindowId a = sim.open(app, {.title = "a"});
    WindowId b = sim.open(app, {.title = "b"});
    WindowId o = sim.open(other, {.title = "o"});
    // Puts the other application in front, so that the AXFrontmost write below has something to
    // change.
    sim.activate(other);

    inBackground([&] {
        ax.setAttributeValue(sim.windowElement(a), "AXMinimized", true);
        ax.performAction(sim.windowElement(b), "AXRaise");
        ax.setAttributeValue(sim.windowElement(b), "AXMain", true);
        ax.setAttributeValue(ax.createApplication(app.pid()), "AXFrontmost", true);
    });
    EXPECT_TRUE(sim.window(a).minimized());
    EXPECT_EQ(sim.stacking().front(), b);
    EXPECT_EQ(app.keyWindow(), b);
    EXPECT_EQ(sim.frontmost(), &app);
    std::vector<Kind> kinds;
    for (auto& r : sim.requests()) kinds.push_back(r.kind);
    // The exact match also shows that launching, opening and activating through sim leave no
    // request; only the accessibility calls do, in the order they were made.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::axMinimized, Kind::axRaise, Kind::axMain,
                                        Kind::axFrontmost}));
    EXPECT_EQ(sim.requests().front().window, a);
    EXPECT_TRUE(sim.requests().front().value);

    // "AXHidden" takes effect after the application's own latency.
    inBackground(
        [&] { ax.setAttributeValue(ax.createApplication(other.pid()), "AXHidden", true); });
    EXPECT_TRUE(other.hidden());
    EXPECT_FALSE(sim.onScreen(o));
    EXPECT_EQ(sim.requests(Kind::axHidden).size(), 1u);
}

TEST_F(SimAccessibilityTest, CloseButtonPressesRefusesOrIsAbsent) {
    WindowId closes = sim.open(app, {.title = "a"});
    WindowId refuses = sim.open(app, {.title = "b", .closeButton = SimCloseButton::refuses});
    WindowId none = sim.open(app, {.title = "c", .closeButton = SimCloseButton::absent});
    // Returns two errors, that of fetching the button and that of pressing it. Without a button no
    // press is sent, and kAXErrorNoValue stands in as the second.
    auto press = [&](WindowId w) {
        AXError copy = 0, pressed = 0;
        inBackground([&] {
            AXValue button;
            copy = ax.copyAttributeValue(sim.windowElement(w), "AXCloseButton", button);
            pressed = button.isElement() ? ax.performAction(*button.get<AXUIElement>(), "AXPress")
                                         : kAXErrorNoValue;
        });
        return std::pair(copy, pressed);
    };
    EXPECT_EQ(press(closes), std::pair(kAXErrorSuccess, kAXErrorSuccess));
    EXPECT_FALSE(sim.findWindow(closes));
    // This button can be fetched but its press fails, so callers must check the press and not just
    // the button's presence.
    EXPECT_NE(press(refuses).second, kAXErrorSuccess);
    EXPECT_TRUE(sim.findWindow(refuses));
    EXPECT_EQ(press(none).first, kAXErrorNoValue);
    EXPECT_TRUE(sim.findWindow(none));
    // Three windows but two presses, as the absent button was never pressed. The refused press is
    // recorded all the same, with its error as the result.
    EXPECT_EQ(sim.requests(Kind::axPress).size(), 2u);
    EXPECT_NE(sim.requests(Kind::axPress).back().result, 0);
}

}  // namespace
}  // namespace pennik
