#include <cmath>
#include <functional>

#include "tests/windows/WindowStoreFixture.h"
#include "tests/windows/WindowStoreSeed.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

class WindowStoreActions : public WindowStoreTest {
  protected:
    // The requests of the kinds focus and close make, in order.
    std::vector<Kind> asked() {
        std::vector<Kind> kinds;
        for (auto& r : desk.requests())
            if (r.kind != Kind::postRecord) kinds.push_back(r.kind);
        return kinds;
    }
    WindowItem item(WindowId id) { return store->items().at(id); }
};

TEST_F(WindowStoreActions, FocusUnhidesUnminimisesBringsForwardAndRaises) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc", true));
    SimApp& b = launch("B");
    open(b, windowNamed("other"));
    startStore();
    desk.activate(b);
    desk.hide(a);
    settle();
    desk.clearRequests();

    store->focus(item(w));
    ASSERT_FALSE(store->recency().ids.empty());
    EXPECT_EQ(store->recency().ids.front(), w);
    settle();
    EXPECT_EQ(asked(), (std::vector<Kind>{Kind::unhide, Kind::axMinimized, Kind::setFront,
                                          Kind::axMain, Kind::axRaise}));
    auto front = desk.requests(Kind::setFront);
    ASSERT_EQ(front.size(), 1u);
    EXPECT_EQ(front[0].window, w);
    EXPECT_EQ(front[0].options, 0x200u);
    auto shown = desk.requests(Kind::axMinimized);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].value);
    EXPECT_EQ(desk.count(Kind::postRecord), 2u);
    EXPECT_EQ(desk.frontmost(), &a);
    EXPECT_EQ(logged("second try for " + std::to_string(a.pid())), 0u);
}

TEST_F(WindowStoreActions, RefusedBridgeFallsBackToFrontmost) {
    desk.settings.setFrontRefuses = true;
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    desk.clearRequests();
    store->focus(item(w));
    settle();
    EXPECT_EQ(asked(),
              (std::vector<Kind>{Kind::setFront, Kind::axMain, Kind::axRaise, Kind::axFrontmost}));
    EXPECT_EQ(desk.frontmost(), &a);
    EXPECT_EQ(desk.count(Kind::activate), 0u);
}

TEST_F(WindowStoreActions, SecondTryOnlyForTheLatestRequest) {
    desk.settings.setFrontRefuses = true;
    SimApp& a = launch("A");
    SimApp& b = launch("B");
    const WindowId wa = open(a, windowNamed("a"));
    const WindowId wb = open(b, windowNamed("b"));
    startStore();
    a.unresponsive = b.unresponsive = true;  // not even "AXFrontmost" gets through
    desk.clearRequests();

    store->focus(item(wa));
    store->focus(item(wb));
    settle();
    EXPECT_EQ(logged("second try for " + std::to_string(a.pid())), 0u);
    EXPECT_EQ(logged("second try for " + std::to_string(b.pid())), 1u);
    auto activations = desk.requests(Kind::activate);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].pid, b.pid());
    EXPECT_EQ(activations[0].options, 0u);
    EXPECT_EQ(desk.frontmost(), &b);
}

TEST_F(WindowStoreActions, FrontAppAtTheCheckIsOnlyRescanned) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    SimApp& b = launch("B");
    open(b, windowNamed("other"));
    startStore();
    desk.activate(b);
    settle();
    desk.clearRequests();

    store->focus(item(w));
    dispatch().runFor(0.1);            // the activation's own rescans are done by now
    desk.window(w).title = "renamed";  // the application sends no notification for it
    settle();
    EXPECT_EQ(desk.frontmost(), &a);
    EXPECT_EQ(desk.count(Kind::activate), 0u);
    EXPECT_EQ(logged("second try for " + std::to_string(a.pid())), 0u);
    EXPECT_EQ(item(w).title, "renamed");
}

TEST_F(WindowStoreActions, CheckWaitsAQuarterSecondThenTriesAgainAndRescans) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    SimApp& b = launch("B");  // no windows: activating it leaves the recency list alone
    startStore();
    desk.activate(b);
    settle();
    desk.clearRequests();

    store->focus(item(w));
    dispatch().runFor(0.1);
    ASSERT_EQ(desk.frontmost(), &a);
    desk.activate(b);  // the user switches away before the check
    const double from = dispatch().now();
    const auto reads = jobTimes(QoS::userInitiated, 0.5);

    auto front = desk.requests(Kind::setFront);
    ASSERT_EQ(front.size(), 1u);
    auto activations = desk.requests(Kind::activate);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].pid, a.pid());
    EXPECT_NEAR(activations[0].time - front[0].time, 0.25, 0.005);
    EXPECT_EQ(logged("second try for " + std::to_string(a.pid())), 1u);
    EXPECT_EQ(desk.frontmost(), &a);
    // The activation reads A once; the check's own rescan queues a second read.
    const auto atCheck = std::count_if(reads.begin(), reads.end(), [&](double t) {
        return std::abs(from + t - activations[0].time) < 0.015;
    });
    EXPECT_EQ(atCheck, 2);
}

TEST_F(WindowStoreActions, UnresponsiveAppHoldsEachApplicationWriteForTheShortTimeOut) {
    desk.settings.setFrontRefuses = true;
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    SimApp& b = launch("B");
    startStore();
    desk.activate(b);
    settle();
    WindowStoreSeed::quietlyHidden(*store).insert(
        a.pid());  // the focus also writes "AXHidden" false
    a.unresponsive = true;
    desk.clearRequests();

    WindowItem bare = item(w);
    bare.element = nullptr;  // only application elements are written
    const double start = dispatch().now();
    store->focus(bare);
    settle();
    auto hidden = desk.requests(Kind::axHidden);
    auto front = desk.requests(Kind::setFront);
    auto frontmost = desk.requests(Kind::axFrontmost);
    auto activations = desk.requests(Kind::activate);
    ASSERT_EQ(hidden.size(), 1u);
    ASSERT_EQ(front.size(), 1u);
    ASSERT_EQ(frontmost.size(), 1u);
    ASSERT_EQ(activations.size(), 1u);
    // 0.6 s per unanswered write, not the system's default of 6 s; then the 0.25 s wait.
    EXPECT_NEAR(hidden[0].time - start, 0, 0.005);
    EXPECT_NEAR(front[0].time - hidden[0].time, 0.6, 0.005);
    EXPECT_NEAR(frontmost[0].time - front[0].time, 0, 0.005);
    EXPECT_NEAR(activations[0].time - frontmost[0].time, 0.85, 0.005);
}

TEST_F(WindowStoreActions, WindowOnAnotherDesktopIsBroughtForwardThere) {
    const SpaceId other = desk.addSpace(1);
    SimApp& a = launch("A");
    open(a, windowNamed("here"));
    const WindowId far = open(a, windowNamed("far", false, std::vector<SpaceId>{other}));
    SimApp& b = launch("B");
    open(b, windowNamed("b"));
    startStore();
    desk.activate(b);
    settle();
    ASSERT_TRUE(has(far));
    ASSERT_FALSE(item(far).element);  // known from the window list only

    store->focus(item(far));
    settle();
    EXPECT_EQ(desk.currentSpace(1), other);
    EXPECT_TRUE(desk.onScreen(far));
    EXPECT_EQ(desk.frontmost(), &a);
    ASSERT_FALSE(store->recency().ids.empty());
    EXPECT_EQ(store->recency().ids.front(), far);
    EXPECT_TRUE(item(far).element);  // the desktop change rescanned it
}

TEST_F(WindowStoreActions, FocusOfParkedWindowMinimisesItsParkedSiblingsFirst) {
    SimApp& a = launch("A");
    const WindowId w1 = open(a, windowNamed("1"));
    const WindowId w2 = open(a, windowNamed("2"));
    const WindowId w3 = open(a, windowNamed("3", true));
    const WindowId w4 = open(a, windowNamed("4"));  // not parked
    SimApp& b = launch("B");
    const WindowId b1 = open(b, windowNamed("b1"));
    const WindowId b2 = open(b, windowNamed("b2"));
    startStore();
    desk.hide(a);
    settle();
    WindowStoreSeed::parked(*store) = {w1, w2, w3, b1, b2};
    desk.clearRequests();

    store->focus(item(w1));
    EXPECT_FALSE(store->parked().count(w1));
    settle();
    auto minimised = desk.requests(Kind::axMinimized);
    ASSERT_EQ(minimised.size(), 1u);
    EXPECT_EQ(minimised[0].window, w2);
    EXPECT_TRUE(minimised[0].value);
    auto order = asked();
    EXPECT_LT(std::find(order.begin(), order.end(), Kind::axMinimized),
              std::find(order.begin(), order.end(), Kind::unhide));
    (void)w4;

    // B is not hidden: nothing of it is minimised.
    desk.clearRequests();
    store->focus(item(b1));
    settle();
    EXPECT_EQ(desk.count(Kind::axMinimized), 0u);
    EXPECT_EQ(store->parked(), (std::set<std::uint32_t>{w2, w3, b2}));
}

TEST_F(WindowStoreActions, ParkedSiblingsOfAQuietlyHiddenAppGoToTheDockBeforeItIsShown) {
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    const WindowId chosen = open(tool, windowNamed("chosen"));
    const WindowId sibling = open(tool, windowNamed("sibling"));
    startStore();
    store->hide(tool.handle());
    settle();
    ASSERT_TRUE(store->isHidden(tool.pid()));
    WindowStoreSeed::parked(*store) = {chosen, sibling};
    desk.clearRequests();

    store->focus(item(chosen));
    settle();
    auto order = asked();
    const auto minimised = std::find(order.begin(), order.end(), Kind::axMinimized);
    const auto shown = std::find(order.begin(), order.end(), Kind::axHidden);
    ASSERT_NE(minimised, order.end());
    ASSERT_NE(shown, order.end());
    EXPECT_LT(minimised, shown);
    auto writes = desk.requests(Kind::axMinimized);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].window, sibling);
    EXPECT_EQ(store->parked(), (std::set<std::uint32_t>{sibling}));
}

TEST_F(WindowStoreActions, QuietlyHiddenAppIsShownThroughAccessibility) {
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    const WindowId w = open(tool, windowNamed("panel"));
    startStore();
    store->hide(tool.handle());
    settle();
    ASSERT_TRUE(store->quietlyHidden().count(tool.pid()));
    desk.clearRequests();

    store->focus(item(w));
    EXPECT_FALSE(store->quietlyHidden().count(tool.pid()));
    settle();
    auto order = asked();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), Kind::axHidden);
    auto shown = desk.requests(Kind::axHidden);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].value);
}

TEST_F(WindowStoreActions, OwnWindowShowsSettingsWithoutBackgroundWork) {
    const WindowId w = open(desk.self(), windowNamed("설정"));
    startStore();
    ASSERT_TRUE(has(w));
    int shown = 0;
    store->showSettingsWindow = [&] { ++shown; };
    WindowStoreSeed::parked(*store).insert(w);
    WindowStoreSeed::quietlyHidden(*store).insert(SimDesktop::kSelfPid);
    const std::size_t before = dispatch().startedJobs().size();
    desk.clearRequests();

    store->focus(item(w));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dispatch().startedJobs().size(), before);
    ASSERT_FALSE(store->recency().ids.empty());
    EXPECT_EQ(store->recency().ids.front(), w);
    EXPECT_FALSE(store->parked().count(w));
    EXPECT_TRUE(store->quietlyHidden().count(SimDesktop::kSelfPid));
    settle();
    EXPECT_TRUE(desk.requests().empty());
}

TEST_F(WindowStoreActions, MinimisedRecordWithoutElementGetsNoAccessibilityWrites) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc", true));
    startStore();
    WindowItem bare = item(w);
    bare.element = nullptr;
    desk.clearRequests();
    store->focus(bare);
    settle();
    EXPECT_EQ(desk.count(Kind::axMinimized), 0u);
    EXPECT_EQ(desk.count(Kind::axMain), 0u);
    EXPECT_EQ(desk.count(Kind::axRaise), 0u);
    EXPECT_EQ(desk.count(Kind::setFront), 1u);
}

struct CloseCase {
    const char* name;
    SimCloseButton button;
    std::size_t beeps;
    bool closes;
};
// Test lists show the case's name, not its bytes.
void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseWindow : public WindowStoreActions, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWindow, BeepsOnRefusalAndRescansThreeTimes) {
    const CloseCase& c = GetParam();
    SimApp& a = launch("A");
    SimWindowSpec s = windowNamed("doc");
    s.closeButton = c.button;
    const WindowId w = open(a, s);
    startStore();
    desk.clearRequests();
    const int before = changes;

    store->close(item(w));
    const auto reads = jobTimes(QoS::userInitiated, 2);
    ASSERT_EQ(reads.size(), 3u);  // after the press, which answers at once
    EXPECT_NEAR(reads[0], 0.1, 0.015);
    EXPECT_NEAR(reads[1], 0.4, 0.015);
    EXPECT_NEAR(reads[2], 1.0, 0.015);
    EXPECT_EQ(desk.count(Kind::axPress), c.button == SimCloseButton::absent ? 0u : 1u);
    EXPECT_EQ(desk.count(Kind::beep), c.beeps);
    EXPECT_EQ(has(w), !c.closes);
    EXPECT_EQ(changes, before + 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseWindow,
                         ::testing::Values(CloseCase{"Presses", SimCloseButton::presses, 0, true},
                                           CloseCase{"Refuses", SimCloseButton::refuses, 1, false},
                                           CloseCase{"NoButton", SimCloseButton::absent, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowStoreActions, CloseWithoutElementOnlyBeeps) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    WindowItem bare = item(w);
    bare.element = nullptr;
    const std::size_t before = dispatch().startedJobs().size();
    store->close(bare);
    settle();
    EXPECT_EQ(desk.count(Kind::beep), 1u);
    EXPECT_EQ(dispatch().startedJobs().size(), before);
    EXPECT_TRUE(has(w));
}

TEST_F(WindowStoreActions, HideAndLookups) {
    SimApp& regular = launch("Regular");
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    open(tool, windowNamed("panel"));
    startStore();
    ASSERT_TRUE((store->app(tool.pid()) != nullptr));

    store->hide(regular.handle());
    EXPECT_FALSE(store->isHidden(regular.pid()));  // the platform takes its time
    settle();
    EXPECT_TRUE(store->isHidden(regular.pid()));
    EXPECT_EQ(desk.requests(Kind::hide).size(), 1u);
    EXPECT_FALSE(store->quietlyHidden().count(regular.pid()));

    store->hide(tool.handle());
    EXPECT_TRUE(store->quietlyHidden().count(tool.pid()));
    EXPECT_TRUE(store->isHidden(tool.pid()));
    EXPECT_FALSE(tool.handle()->isHidden());
    settle();
    auto writes = desk.requests(Kind::axHidden);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes[0].value);
    EXPECT_EQ(writes[0].pid, tool.pid());

    EXPECT_EQ(store->appName(regular.pid()), "Regular");
    EXPECT_EQ(store->appName(4242), "");
    EXPECT_FALSE(store->isHidden(4242));
    EXPECT_FALSE(store->icon(4242));
    ASSERT_TRUE(store->icon(regular.pid()));
    EXPECT_EQ(store->icon(regular.pid())->pixels, regular.icon->pixels);
    EXPECT_FALSE(store->running(4242));
    EXPECT_EQ(store->running(regular.pid()), regular.handle());
}

// What the user waits for runs at the highest priority; a close button's press one below.
TEST_F(WindowStoreActions, ActionsRunAtTheirPriorities) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    open(tool, windowNamed("panel"));
    SimApp& b = launch("B");
    const WindowId other = open(b, windowNamed("other"));
    startStore();
    desk.activate(b);
    settle();

    const std::vector<std::pair<std::function<void()>, QoS>> cases{
        {[&] { store->focus(item(w)); }, QoS::userInteractive},
        {[&] { store->hide(tool.handle()); }, QoS::userInteractive},
        {[&] { store->openAlone(item(other)); }, QoS::userInteractive},
        {[&] { store->close(item(w)); }, QoS::userInitiated},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(dispatch().pendingCount(), 0u) << "case " << i;
        const std::size_t before = dispatch().startedJobs().size();
        cases[i].first();
        dispatch().runFor(0.001);
        const auto started = dispatch().startedJobs();
        ASSERT_GT(started.size(), before) << "case " << i;
        EXPECT_EQ(started[before], cases[i].second) << "case " << i;
        settle();
    }
}

}  // namespace
}  // namespace pennik
