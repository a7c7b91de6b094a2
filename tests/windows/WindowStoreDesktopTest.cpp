/*
 * Runs a window store against a simulated desktop and checks two things: when it reports that the
 * desktop is being shown, and how it opens one window alone. The first tests overwrite what the
 * window list reports for bounds, alpha, layer or owner, then query the store at once. The later
 * ones start the store, ask it to open a window alone and let the simulated work settle. They
 * judge the result by the requests the desktop recorded, the store's parked and quietly hidden
 * sets, and the counts and durations parsed from its log lines.
 */
#include <regex>

#include "tests/windows/WindowStoreFixture.h"
#include "tests/windows/WindowStoreSeed.h"

namespace pennik {
namespace {

using Kind = SimRequest::Kind;

struct ListedWindow {
    Rect bounds;                 // as the window list reports it
    std::optional<Value> alpha;  // nothing: opaque; a null value: no alpha key
};

// The dock flag is both an input and the expected answer of isCovered(), while showing is the
// expected answer of isShowingDesktop(). The two differ where the mark is there but the windows do
// not bear it out.
struct DesktopCase {
    const char* name;
    bool dock;
    bool secondDisplay;
    std::vector<ListedWindow> windows;
    bool showing;
};
// Test lists show the case's name, not its bytes.
void PrintTo(const DesktopCase& c, std::ostream* os) {
    *os << c.name;
}

class ShowDesktopDetection : public WindowStoreTest,
                             public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(ShowDesktopDetection, NeedsDockMarkAndNoWindowOnAnyDisplay) {
    const DesktopCase& c = GetParam();
    // The first display covers 1440 by 900 from the origin, so this one adjoins its right edge and
    // reaches x = 2440.
    if (c.secondDisplay) {
        SimDisplaySpec second;
        second.bounds = Rect(1440, 0, 1000, 800);
        desk.addDisplay(second);
    }
    SimApp& a = launch("A");
    for (const ListedWindow& w : c.windows) {
        const WindowId id = open(a, windowNamed("w"));
        // Only the list's report is overwritten; the window itself opens as usual. That lets a
        // case place a window anywhere without moving it.
        desk.window(id).listValues[kCGWindowBounds] = dictionaryFromRect(w.bounds);
        if (w.alpha) desk.window(id).listValues[kCGWindowAlpha] = *w.alpha;
    }
    if (c.dock) desk.showDesktop();
    EXPECT_EQ(store->isShowingDesktop(), c.showing);
    // Being covered follows from the Dock's mark alone, whatever the windows report.
    EXPECT_EQ(store->isCovered(), c.dock);
}

const Rect kOff(3000, 100, 800, 600);  // beyond every display

// Showing needs the mark, at least one window that counts, and no such window on a display. A
// window counts from 60 points in both directions and when it is not nearly transparent; a lacking
// alpha counts as opaque. It is on a display once the overlap exceeds 50 points both ways: at x =
// 1389 the overlap is 1440 - 1389 = 51, so the desktop is not showing, while x = 1390 gives 50 and
// y = 850 gives 900 - 850 = 50, which are still away.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowDesktopDetection,
    ::testing::Values(
        DesktopCase{"NoDock", false, false, {{kOff, {}}}, false},
        DesktopCase{"DockWithoutWindows", true, false, {}, false},
        DesktopCase{"DockWindowsAway", true, false, {{kOff, {}}, {kOff, {}}}, true},
        DesktopCase{"OnlySmallWindows", true, false, {{Rect(3000, 0, 59, 600), {}}}, false},
        DesktopCase{"OnlyFlatWindows", true, false, {{Rect(3000, 0, 600, 59), {}}}, false},
        DesktopCase{
            "OverlapBeyond50", true, false, {{kOff, {}}, {Rect(1389, 0, 800, 600), {}}}, false},
        DesktopCase{"OverlapOf50", true, false, {{Rect(1390, 0, 800, 600), {}}}, true},
        DesktopCase{"OverlapLowOf50", true, false, {{Rect(0, 850, 800, 600), {}}}, true},
        DesktopCase{"TransparentIgnored",
                    true,
                    false,
                    {{kOff, {}}, {Rect(0, 0, 800, 600), Value(0.01)}},
                    true},
        DesktopCase{"TransparentOnly", true, false, {{kOff, Value(0.01)}}, false},
        DesktopCase{"NoAlphaConsidered", true, false, {{Rect(0, 0, 800, 600), Value()}}, false},
        DesktopCase{"OnSecondDisplay", true, true, {{Rect(1500, 0, 800, 600), {}}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowStoreTest, WindowOnADisplayCountsAlsoBeforeTheDockMark) {
    SimApp& a = launch("A");
    const WindowId mark = open(a, windowNamed("mark"));
    // Layer 18 together with the owner name "Dock" is what makes a list entry the mark, so an
    // ordinary window can play it here.
    desk.window(mark).listValues[kCGWindowLayer] = Value(18);
    desk.window(mark).listValues[kCGWindowOwnerName] = Value("Dock");
    const WindowId over = open(a, windowNamed("over"));
    desk.raise(over);
    const auto order = desk.stacking();
    // The case depends on the window standing in front of the mark: a check that began looking at
    // windows only after meeting the mark would miss it.
    ASSERT_EQ(order, (std::vector<WindowId>{over, mark}));

    desk.window(over).listValues[kCGWindowBounds] = dictionaryFromRect(kOff);
    EXPECT_TRUE(store->isShowingDesktop());  // the mark counts wherever it stands
    // Without the override the list gives the window's own bounds again, which lie on a display.
    desk.window(over).listValues.erase(kCGWindowBounds);
    EXPECT_FALSE(store->isShowingDesktop());
}

// The owner name has to match as a whole. "Docker" on the same layer merely begins with "Dock" and
// must not count, though the other window is away and would otherwise complete the picture.
TEST_F(WindowStoreTest, OnlyTheDocksOwnMarkCounts) {
    SimApp& a = launch("A");
    const WindowId mark = open(a, windowNamed("mark"));
    desk.window(mark).listValues[kCGWindowLayer] = Value(18);
    desk.window(mark).listValues[kCGWindowOwnerName] = Value("Docker");
    const WindowId away = open(a, windowNamed("away"));
    desk.window(away).listValues[kCGWindowBounds] = dictionaryFromRect(kOff);
    EXPECT_FALSE(store->isShowingDesktop());
    EXPECT_FALSE(store->isCovered());
    desk.window(mark).listValues[kCGWindowOwnerName] = Value("Dock");
    EXPECT_TRUE(store->isShowingDesktop());
    EXPECT_TRUE(store->isCovered());
}

TEST_F(WindowStoreTest, ScreenRectsAreTheDisplayBoundsOfAtMost16Displays) {
    SimDisplaySpec second;
    second.bounds = Rect(-1000, 0, 1000, 700);
    desk.addDisplay(second);
    EXPECT_EQ(store->screenRects(),
              (std::vector<Rect>{Rect(0, 0, 1440, 900), Rect(-1000, 0, 1000, 700)}));

    // A window on the seventeenth display is on no display the check knows of.
    for (int i = 2; i < 17; ++i) {
        SimDisplaySpec more;
        more.bounds = Rect(1440 * i, 0, 1440, 900);
        desk.addDisplay(more);
    }
    // There are now 17 displays: the first, the one on the left and 15 from the loop. The
    // sixteenth is the one added with i = 15, so the one with i = 16 falls outside the limit.
    const std::vector<Rect> rects = store->screenRects();
    ASSERT_EQ(rects.size(), 16u);
    EXPECT_EQ(rects.back(), Rect(1440 * 15, 0, 1440, 900));
    SimApp& a = launch("A");
    const WindowId last = open(a, windowNamed("last"));
    desk.window(last).listValues[kCGWindowBounds] =
        dictionaryFromRect(Rect(1440 * 16 + 100, 100, 800, 600));
    desk.showDesktop();
    EXPECT_TRUE(store->isShowingDesktop());
}

// Helpers that start the operation from a shown desktop and read back its log lines and recorded
// requests.
class OpenAlone : public WindowStoreTest {
  protected:
    // Here hid counts processes, whether hidden openly or quietly, and minimized counts windows.
    struct Alone {
        std::uint32_t id;
        long hid, minimized, ms;
    };
    // Gives the first log entry that matches as a whole, or nothing. The pattern admits a negative
    // duration, so a wrong one reaches the range checks instead of looking like an absent line.
    std::optional<Alone> aloneLine() {
        static const std::regex line(R"(alone (\d+): hid (\d+) minimized (\d+) in (-?\d+)ms)");
        for (auto& text : desk.log().texts()) {
            std::smatch m;
            if (std::regex_match(text, m, line))
                return Alone{static_cast<std::uint32_t>(std::stoul(m[1])), std::stol(m[2]),
                             std::stol(m[3]), std::stol(m[4])};
        }
        return std::nullopt;
    }
    // The flag tells whether the desktop came back before the wait ran out; the number is the time
    // waited in milliseconds.
    std::optional<std::pair<bool, long>> desktopLine() {
        static const std::regex line(R"(show desktop ended=(true|false) in (-?\d+)ms)");
        for (auto& text : desk.log().texts()) {
            std::smatch m;
            if (std::regex_match(text, m, line)) return std::pair{m[1] == "true", std::stol(m[2])};
        }
        return std::nullopt;
    }
    // Requests to restore a window are left out. Sorting makes the order of the requests
    // irrelevant, so expected lists must be ascending; duplicates stay and would fail the
    // comparison.
    std::vector<std::uint32_t> minimisedWindows() {
        std::vector<std::uint32_t> ids;
        for (auto& r : desk.requests(Kind::axMinimized))
            if (r.value) ids.push_back(r.window);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The store must already hold the window, since at() throws otherwise. Requests are cleared
    // after the desktop is shown, so what the tests count comes from the store's own work.
    void openAlone(WindowId id) {
        desk.showDesktop();
        desk.clearRequests();
        store->openAlone(store->items().at(id));
        settle();
    }
    // The last request decides which window ends up in front. A failed assertion here leaves only
    // this helper, and the calling test goes on.
    void expectFocused(WindowId id) {
        auto front = desk.requests(Kind::setFront);
        ASSERT_FALSE(front.empty());
        EXPECT_EQ(front.back().window, id);
    }
};

TEST_F(OpenAlone, OnlyWindowEndsShowDesktopAndFocuses) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    openAlone(w);
    auto alone = aloneLine();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->id, w);
    EXPECT_EQ(alone->hid, 0);
    EXPECT_EQ(alone->minimized, 0);
    // With nothing hidden there is nothing to wait for, so no time passes.
    EXPECT_EQ(alone->ms, 0);
    auto notes = desk.requests(Kind::dockNotification);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "com.apple.showdesktop.awake");
    auto ended = desktopLine();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->first);
    EXPECT_GE(ended->second, 90);  // the Dock answers after 0.1 s
    EXPECT_LE(ended->second, 120);
    EXPECT_FALSE(desk.showingDesktop());
    expectFocused(w);
    EXPECT_TRUE(store->parked().empty());
}

// The chosen window's application cannot be hidden without taking that window along, so its
// sibling is minimised. B is treated likewise because hiding it would also affect its window on
// the other desktop. C and Tool have no such tie and are hidden whole; D has nothing on screen and
// is left out.
TEST_F(OpenAlone, MinimisesOwnAndDesktopSharingWindowsHidesTheRest) {
    const SpaceId other = desk.addSpace(1);
    SimApp& a = launch("A");
    const WindowId chosen = open(a, windowNamed("chosen"));
    const WindowId sibling = open(a, windowNamed("sibling"));
    SimApp& b = launch("B");  // also has a window on another desktop
    const WindowId bHere = open(b, windowNamed("b here"));
    const WindowId bThere = open(b, windowNamed("", false, std::vector<SpaceId>{other}));
    SimApp& c = launch("C");
    const WindowId cWindow = open(c, windowNamed("c"));
    SimApp& tool = launch("Tool", ActivationPolicy::accessory);
    const WindowId toolWindow = open(tool, windowNamed("tool"));
    SimApp& d = launch("D");
    const WindowId dMinimised = open(d, windowNamed("d", true));
    startStore();
    ASSERT_TRUE(has(bThere) && has(toolWindow) && has(dMinimised));

    openAlone(chosen);
    EXPECT_EQ(minimisedWindows(), (std::vector<std::uint32_t>{sibling, bHere}));
    std::vector<std::int32_t> hidden;
    for (auto& r : desk.requests(Kind::hide)) hidden.push_back(r.pid);
    EXPECT_EQ(hidden, (std::vector<std::int32_t>{c.pid()}));
    // An accessory application is hidden through its accessibility attribute instead of the
    // ordinary hide request, and its pid is remembered as quietly hidden.
    auto quiet = desk.requests(Kind::axHidden);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0].pid, tool.pid());
    EXPECT_TRUE(quiet[0].value);
    EXPECT_TRUE(store->quietlyHidden().count(tool.pid()));
    // Parked holds windows put away by either route, but neither B's window elsewhere nor the one
    // that was minimised beforehand.
    EXPECT_EQ(store->parked(), (std::set<std::uint32_t>{sibling, bHere, cWindow, toolWindow}));

    auto alone = aloneLine();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->hid, 2);
    EXPECT_EQ(alone->minimized, 2);
    EXPECT_GE(alone->ms, 40);  // the hidden ones leave after 0.05 s
    EXPECT_LE(alone->ms, 70);
    expectFocused(chosen);
}

// A process without a record in the store is judged by its listed windows: 60 by 60 is enough to
// hide it, while 59 by 400 and 60 by 59 each fall short in one direction.
TEST_F(OpenAlone, HidesSizeableWindowsOfUnknownProcesses) {
    SimApp& a = launch("A");
    const WindowId chosen = open(a, windowNamed("chosen"));
    startStore();
    SimApp& stranger = launch("Stranger", ActivationPolicy::accessory);
    open(stranger, sized("badge", 60, 60));
    SimApp& tiny = launch("Tiny", ActivationPolicy::accessory);
    open(tiny, sized("dot", 59, 400));
    SimApp& flat = launch("Flat", ActivationPolicy::accessory);
    open(flat, sized("bar", 60, 59));
    settle();
    // The case is about processes the store has no record of, so this must hold before the
    // operation starts.
    ASSERT_FALSE((store->app(stranger.pid()) != nullptr));

    openAlone(chosen);
    auto quiet = desk.requests(Kind::axHidden);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0].pid, stranger.pid());
    EXPECT_TRUE(store->quietlyHidden().count(stranger.pid()));
    EXPECT_FALSE(store->quietlyHidden().count(tiny.pid()));
    EXPECT_FALSE(store->quietlyHidden().count(flat.pid()));
    ASSERT_TRUE(aloneLine());
    EXPECT_EQ(aloneLine()->hid, 1);
}

TEST_F(OpenAlone, LeavesApplicationsAlreadyHidden) {
    SimApp& a = launch("A");
    const WindowId chosen = open(a, windowNamed("chosen"));
    SimApp& quiet = launch("Quiet");  // hidden by this program, still on screen meanwhile
    open(quiet, windowNamed("q"));
    SimApp& hidden = launch("Hidden");
    const WindowId hiddenWindow = open(hidden, windowNamed("h"));
    startStore();
    desk.hide(hidden);
    WindowStoreSeed::quietlyHidden(*store).insert(quiet.pid());
    // A hidden process the store does not hold, whose window the list still shows.
    SimApp& stranger = launch("Stranger", ActivationPolicy::accessory);
    desk.hide(stranger);
    SimApp& carrier = launch("Carrier", ActivationPolicy::accessory);
    const WindowId shown = open(carrier, sized("badge", 60, 60));
    // The list now names the hidden process as owner of a window that is still on screen, so only
    // its hidden state can keep it from being hidden again.
    desk.window(shown).listValues[kCGWindowOwnerPID] = Value(stranger.pid());
    settle();
    ASSERT_TRUE(has(hiddenWindow));
    ASSERT_TRUE(stranger.handle()->isHidden());

    openAlone(chosen);
    EXPECT_TRUE(store->parked().empty());
    EXPECT_EQ(desk.count(Kind::hide), 0u);
    EXPECT_EQ(desk.count(Kind::axHidden), 0u);
    // The set keeps the pid seeded above and gains no other.
    EXPECT_EQ(store->quietlyHidden(), (std::set<std::int32_t>{quiet.pid()}));
    auto alone = aloneLine();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->hid, 0);
    EXPECT_EQ(alone->minimized, 0);
    expectFocused(chosen);
}

// The program's own windows are minimised even though no window of it is the chosen one or stands
// on another desktop.
TEST_F(OpenAlone, OwnProcessIsMinimisedNotHidden) {
    SimApp& a = launch("A");
    const WindowId chosen = open(a, windowNamed("chosen"));
    const WindowId own = open(desk.self(), windowNamed("설정"));
    startStore();
    ASSERT_TRUE(has(own));

    openAlone(chosen);
    EXPECT_EQ(minimisedWindows(), (std::vector<std::uint32_t>{own}));
    EXPECT_EQ(desk.count(Kind::hide), 0u);
    EXPECT_EQ(desk.count(Kind::axHidden), 0u);
    EXPECT_FALSE(store->quietlyHidden().count(SimDesktop::kSelfPid));
    EXPECT_EQ(store->parked(), (std::set<std::uint32_t>{own}));
    auto alone = aloneLine();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->hid, 0);
    EXPECT_EQ(alone->minimized, 1);
}

TEST_F(OpenAlone, DockIsLeftAloneOnceTheDesktopIsBack) {
    SimApp& a = launch("A");
    const WindowId w = open(a, windowNamed("doc"));
    startStore();
    ASSERT_FALSE(store->isCovered());
    desk.clearRequests();
    // Called directly because the helper would show the desktop first, and this case needs it
    // already back.
    store->openAlone(store->items().at(w));
    settle();
    ASSERT_TRUE(aloneLine());
    EXPECT_FALSE(desk.privateCalls().count("CoreDockSendNotification"));
    EXPECT_EQ(desk.count(Kind::dockNotification), 0u);
    EXPECT_FALSE(desktopLine());
    expectFocused(w);
}

// Neither an application that is slow to hide nor a Dock that cannot be notified may hold the
// operation up. The first wait ends after 0.4 s, the second after 0.6 s, and the chosen window
// still gets the focus.
TEST_F(OpenAlone, WaitsAreBounded) {
    desk.settings.hideLatency = 5;  // the hidden application stays on screen
    desk.settings.missingFunctions = {"CoreDockSendNotification"};
    SimApp& a = launch("A");
    const WindowId chosen = open(a, windowNamed("chosen"));
    SimApp& b = launch("B");
    open(b, windowNamed("b"));
    startStore();

    openAlone(chosen);
    auto alone = aloneLine();
    ASSERT_TRUE(alone);
    // The application counts as hidden once it was asked, even though it is still on screen when
    // the wait ends.
    EXPECT_EQ(alone->hid, 1);
    EXPECT_GE(alone->ms, 400);
    EXPECT_LE(alone->ms, 410);
    EXPECT_EQ(desk.count(Kind::dockNotification), 0u);
    auto ended = desktopLine();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ended->first);
    EXPECT_GE(ended->second, 600);
    EXPECT_LE(ended->second, 610);
    expectFocused(chosen);
}

}  // namespace
}  // namespace pennik
