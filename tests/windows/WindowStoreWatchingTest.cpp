#include "tests/windows/WindowStoreFixture.h"
#include "tests/windows/WindowStoreSeed.h"

namespace pennik {
namespace {

TEST_F(WindowStoreTest, StartNeedsTrustAndRunsOnce) {
    desk.settings.trusted = false;
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    EXPECT_FALSE(store->started());
    EXPECT_TRUE(store->watched().empty());

    desk.settings.trusted = true;
    startStore();
    startStore();
    EXPECT_TRUE(store->started());
    EXPECT_TRUE(has(w));
    EXPECT_TRUE((store->app(a.pid()) != nullptr));
    EXPECT_TRUE((store->app(SimDesktop::kSelfPid) != nullptr));

    // One set of workspace handlers: one focus read per activation.
    const std::size_t before = jobs(QoS::userInteractive);
    desk.activate(a);
    settle();
    EXPECT_EQ(jobs(QoS::userInteractive) - before, 1u);
}

TEST_F(WindowStoreTest, StartSeedsRecencyInStackingOrder) {
    SimApp& a = launch("A");
    const WindowId w1 = open(a, windowNamed("1"));
    const WindowId w2 = open(a, windowNamed("2"));
    SimApp& hidden = launch("Hidden", ActivationPolicy::accessory);
    const WindowId small = open(hidden, sized("tool", 100, 100));
    store->start();
    EXPECT_EQ(store->recency().ids, (std::vector<std::uint32_t>{small, w2, w1}));
    settle();
    EXPECT_FALSE((store->app(hidden.pid()) != nullptr));  // accessory, window below 200 × 100
}

TEST_F(WindowStoreTest, AccessoryAppWatchedOnlyWithSizeableWindow) {
    startStore();
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    desk.activate(tool);
    settle();
    EXPECT_FALSE((store->app(tool.pid()) != nullptr));

    const WindowId w = open(tool, sized("panel", 200, 100));
    settle();
    EXPECT_FALSE((store->app(tool.pid()) != nullptr));
    store->scanAll();
    settle();
    EXPECT_TRUE((store->app(tool.pid()) != nullptr));
    EXPECT_TRUE(has(w));
}

struct ObserverFailureCase {
    const char* name;
    void (*plant)(SimApp&);
    std::vector<double> attempts;  // start of each attempt, from the first
};
// Test lists show the case's name, not its bytes.
void PrintTo(const ObserverFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ObserverFailure : public WindowStoreTest,
                        public ::testing::WithParamInterface<ObserverFailureCase> {};

TEST_P(ObserverFailure, RetriesAsLongAsWorthItThenStaysWatched) {
    const ObserverFailureCase& c = GetParam();
    startStore();
    SimApp& a = launch("Launching");
    c.plant(a);
    const auto times = jobTimes(QoS::utility, 45);
    ASSERT_EQ(times.size(), c.attempts.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[0], c.attempts[i], 0.015) << "attempt " << i;
    ASSERT_TRUE((store->app(a.pid()) != nullptr));
    EXPECT_FALSE(store->app(a.pid())->observer);

    // Still rescanned on activation.
    a.unresponsive = false;
    const WindowId w = open(a, windowNamed("late"));
    desk.activate(a);
    settle();
    EXPECT_TRUE(has(w));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObserverFailure,
    ::testing::Values(ObserverFailureCase{"RegistrationFails",
                                          [](SimApp& a) { a.failedRegistrations = 100; },
                                          {0, 0.5, 1.5, 3.0, 5.0, 7.5, 10.5}},
                      ObserverFailureCase{
                          "CreateFails", [](SimApp& a) { a.observerCreateFails = true; }, {0}},
                      // Each of the seven registrations waits 0.6 s, not the system's 6 s.
                      ObserverFailureCase{"Unresponsive",
                                          [](SimApp& a) { a.unresponsive = true; },
                                          {0, 4.7, 9.9, 15.6, 21.8, 28.5, 35.7}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowStoreTest, RegistrationSucceedingLateAttachesObserverAndRescans) {
    startStore();
    SimApp& a = launch("Launching");
    a.failedRegistrations = 2;
    settle();
    ASSERT_TRUE(store->app(a.pid())->observer);
    // Notifications now arrive: a new window is picked up without asking.
    const WindowId w = open(a, windowNamed("new"));
    settle();
    EXPECT_TRUE(has(w));
}

TEST_F(WindowStoreTest, QuitDuringRegistrationLeavesNothing) {
    startStore();
    SimApp& a = launch("A");
    open(a, windowNamed("doc"));
    a.latency = 0.1;  // each registration call takes a while
    dispatch().runFor(0.25);
    ASSERT_TRUE((store->app(a.pid()) != nullptr));
    const std::size_t scans = jobs(QoS::userInitiated);
    desk.quit(a);
    settle();
    EXPECT_FALSE((store->app(a.pid()) != nullptr));
    EXPECT_EQ(jobs(QoS::userInitiated), scans);
    EXPECT_TRUE(store->items().empty());
}

TEST_F(WindowStoreTest, QuitDuringScanMergesNothing) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    ASSERT_TRUE(has(w));
    images.put(w, Image::filled(2, 2, 1));
    a.latency = 0.2;
    store->scan(a.pid());
    dispatch().runFor(0.1);
    const int before = changes;
    desk.quit(a);
    settle();
    EXPECT_FALSE(has(w));
    EXPECT_FALSE(inRecency(w));
    EXPECT_FALSE(images.contains(w));
    EXPECT_EQ(changes, before + 1);  // the quit, not the read
}

TEST_F(WindowStoreTest, QuitOfAppWithoutWindowsCallsNoChange) {
    SimApp& a = launch("Empty");
    startStore();
    ASSERT_TRUE((store->app(a.pid()) != nullptr));
    WindowStoreSeed::quietlyHidden(*store).insert(a.pid());
    const int before = changes;
    desk.quit(a);
    settle();
    EXPECT_FALSE((store->app(a.pid()) != nullptr));
    EXPECT_FALSE(store->quietlyHidden().count(a.pid()));
    EXPECT_EQ(changes, before);
}

TEST_F(WindowStoreTest, QuitRemovesWindowsMarksAndImages) {
    SimApp& a = launch("A");
    SimApp& b = launch("B");
    const WindowId a1 = open(a, windowNamed("a1"));
    const WindowId a2 = open(a, windowNamed("a2"));
    const WindowId b1 = open(b, windowNamed("b1"));
    startStore();
    for (WindowId w : {a1, a2, b1}) images.put(w, Image::filled(2, 2, 1));
    WindowStoreSeed::parked(*store) = {a1, b1};
    const int before = changes;
    desk.quit(a);
    settle();
    for (WindowId w : {a1, a2}) {
        EXPECT_FALSE(has(w));
        EXPECT_FALSE(inRecency(w));
        EXPECT_FALSE(images.contains(w));
    }
    EXPECT_EQ(store->parked(), (std::set<std::uint32_t>{b1}));
    EXPECT_TRUE(has(b1) && images.contains(b1));
    EXPECT_EQ(changes, before + 1);
}

TEST_F(WindowStoreTest, MinimiseSendsBackUnlessParked) {
    SimApp& a = launch("A");
    const WindowId w1 = open(a, windowNamed("1"));
    const WindowId w2 = open(a, windowNamed("2"));
    const WindowId w3 = open(a, windowNamed("3"));
    const WindowId tiny = open(a, sized("tiny", 40, 40));  // never a record
    startStore();
    WindowStoreSeed::recency(*store) = Recency({w1, tiny, w2, w3});
    WindowStoreSeed::parked(*store) = {w2};

    desk.minimize(w1);
    desk.minimize(w2);
    desk.minimize(tiny);
    settle();
    EXPECT_EQ(store->recency().ids, (std::vector<std::uint32_t>{w2, w3, w1, tiny}));
    EXPECT_TRUE(store->items().at(w1).minimized);
    EXPECT_TRUE(store->items().at(w2).minimized);
    EXPECT_FALSE(has(tiny));
}

TEST_F(WindowStoreTest, FocusChangeCountsOnlyInFrontmostApp) {
    SimApp& a = launch("A");
    SimApp& b = launch("B");
    const WindowId a1 = open(a, windowNamed("a1"));
    const WindowId a2 = open(a, windowNamed("a2"));
    const WindowId b1 = open(b, windowNamed("b1"));
    const WindowId b2 = open(b, windowNamed("b2", true));
    startStore();
    desk.activate(a);
    settle();
    WindowStoreSeed::recency(*store) = Recency({a2, b1, a1, b2});
    focusReports.clear();

    // B is not frontmost: its focus change is only a rescan.
    desk.deminimize(b2);
    settle();
    EXPECT_FALSE(store->items().at(b2).minimized);
    EXPECT_EQ(store->recency().ids, (std::vector<std::uint32_t>{a2, b1, a1, b2}));
    EXPECT_TRUE(focusReports.empty());

    desk.focus(a1);  // within the frontmost application
    settle();
    EXPECT_EQ(store->recency().ids.front(), a1);
    ASSERT_FALSE(focusReports.empty());
    for (auto id : focusReports) EXPECT_EQ(id, a1);
}

TEST_F(WindowStoreTest, ApplicationShownLeavesQuietlyHidden) {
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    open(tool, windowNamed("panel"));
    startStore();
    ASSERT_TRUE((store->app(tool.pid()) != nullptr));
    desk.hide(tool);
    settle();
    WindowStoreSeed::quietlyHidden(*store).insert(tool.pid());
    desk.unhide(tool);
    settle();
    EXPECT_FALSE(store->quietlyHidden().count(tool.pid()));
}

TEST_F(WindowStoreTest, FocusReadFallsBackToMainWindow) {
    SimApp& a = launch("A");
    const WindowId a1 = open(a, windowNamed("a1"));
    const WindowId a2 = open(a, windowNamed("a2"));
    startStore();
    WindowStoreSeed::recency(*store) = Recency({a2, a1});
    a.axErrors["AXFocusedWindow"] = kAXErrorNoValue;
    desk.focus(a1);
    settle();
    EXPECT_EQ(store->recency().ids.front(), a1);
    EXPECT_NE(std::find(focusReports.begin(), focusReports.end(), a1), focusReports.end());
}

TEST_F(WindowStoreTest, FocusReadCountsOnlyIfAppIsStillFrontmost) {
    SimApp& a = launch("A");
    SimApp& b = launch("B");
    const WindowId a1 = open(a, windowNamed("a1"));
    const WindowId b1 = open(b, windowNamed("b1"));
    startStore();
    WindowStoreSeed::recency(*store) = Recency({a1, b1});
    focusReports.clear();

    a.latency = 0.2;
    desk.focus(a1);
    dispatch().runFor(0.1);  // A's focus reads are under way
    desk.activate(b);
    settle();
    EXPECT_EQ(store->recency().ids, (std::vector<std::uint32_t>{b1, a1}));
    EXPECT_EQ(focusReports, (std::vector<std::uint32_t>{b1}));
}

// Both copies of the focus read wait 0.6 s each, not the system's 6 s.
TEST_F(WindowStoreTest, FocusReadOfUnresponsiveAppIsCutOff) {
    SimApp& a = launch("A");
    open(a, windowNamed("a1"));
    startStore();
    a.unresponsive = true;
    const std::size_t reads = jobs(QoS::userInteractive);
    const double asked = dispatch().now();
    desk.activate(a);
    settle();
    ASSERT_GT(jobs(QoS::userInteractive), reads);
    EXPECT_LT(dispatch().now() - asked, 6.0);
}

TEST_F(WindowStoreTest, DesktopChangeRescansEverything) {
    const SpaceId other = desk.addSpace(1);
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc", false, std::vector<SpaceId>{other}));
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    const WindowId panel = open(tool, windowNamed("panel", false, std::vector<SpaceId>{other}));
    startStore();
    ASSERT_TRUE(has(w));
    ASSERT_FALSE(store->items().at(w).element);  // known from the window list only
    ASSERT_FALSE((store->app(tool.pid()) != nullptr));
    ASSERT_EQ(dispatch().pendingCount(), 0u);

    desk.switchSpace(1, other);
    settle();
    EXPECT_TRUE(store->items().at(w).element);
    EXPECT_TRUE(has(panel));  // its owner is watched now
}

}  // namespace
}  // namespace pennik
