/*
 * Reads the simulated window list and displays through the platform interface and compares them
 * with changes made to the desktop. Each listing is a snapshot, so a test asks again after a
 * change. The option bits choose what is listed: 1 keeps windows that are on screen, 16 leaves out
 * desktop elements, and 17 is both. The helpers turn a listing into ids or single entries, which
 * the tests compare by membership, order or field. Later tests cover show-desktop and the two
 * coordinate systems of displays and screens.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/SimDesktop.h"

namespace pennik {
namespace {

// The answer in its plain form, so that the checks read the fields as any reader would.
std::optional<Value::Array> listed(WindowServer& server, std::uint32_t options) {
    auto list = server.copyWindowInfo(options, kCGNullWindowID);
    // Empty means that the listing failed, which differs from a list with no entries.
    if (!list) return std::nullopt;
    return list->values();
}

// Keeps the list's front-to-back order and skips entries without a number. The list itself has to
// be present, since it is dereferenced unchecked.
std::vector<std::uint32_t> numbers(const std::optional<Value::Array>& list) {
    std::vector<std::uint32_t> out;
    for (auto& e : *list)
        if (auto n = e.find(kCGWindowNumber))
            out.push_back(static_cast<std::uint32_t>(*n->asInteger()));
    return out;
}

// The pointer refers into the given list, so it is valid only as long as that list lives and is
// not reassigned. Null means that the id is not listed.
const Value* entryOf(const Value::Array& list, std::uint32_t id) {
    for (auto& e : list)
        if (auto n = e.find(kCGWindowNumber); n && n->asInteger() == id) return &e;
    return nullptr;
}

// Layer 0 holds ordinary windows, so the menu bar, Dock and the like drop out. Every entry needs
// its layer and number here, so this does not suit a list with planted gaps.
std::vector<std::uint32_t> normalOnScreen(SimDesktop& sim) {
    std::vector<std::uint32_t> out;
    auto list = listed(sim.platform().windowServer, 17);
    for (auto& e : *list)
        if (e.find(kCGWindowLayer)->asInteger() == 0)
            out.push_back(static_cast<std::uint32_t>(*e.find(kCGWindowNumber)->asInteger()));
    return out;
}

TEST(SimWindowList, OnScreenFollowsHiddenMinimisedAndDesktops) {
    SimDesktop sim;
    auto& chat = sim.launch({.name = "카카오톡", .bundleId = "com.kakao.talk"});
    auto& term = sim.launch({.name = "Terminal"});
    CGDirectDisplayID display = sim.displays().front();
    SpaceId second = sim.addSpace(display);

    WindowId a = sim.open(chat, {.title = "친구"});
    WindowId b = sim.open(term, {.title = "zsh"});
    WindowId c = sim.open(term, {.title = "elsewhere", .spaces = std::vector<SpaceId>{second}});
    // An empty list of spaces puts the window on every space, while leaving the field out, as for
    // the first two windows, puts it on the current one.
    WindowId everywhere = sim.open(term, {.title = "sticky", .spaces = std::vector<SpaceId>{}});
    sim.activate(term);

    auto all = normalOnScreen(sim);
    // Three are a, b and the sticky one; c waits on the second space.
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(std::count(all.begin(), all.end(), c), 0);

    sim.minimize(b);
    all = normalOnScreen(sim);
    EXPECT_EQ(std::count(all.begin(), all.end(), b), 0);

    sim.hide(chat);
    all = normalOnScreen(sim);
    EXPECT_EQ(std::count(all.begin(), all.end(), a), 0);
    // With b minimised and its application's neighbour hidden, the sticky window is the only one
    // left.
    EXPECT_EQ(all, std::vector<std::uint32_t>{everywhere});

    sim.switchSpace(display, second);
    all = normalOnScreen(sim);
    // Sorted because this check is about which windows are listed and not about their order.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::uint32_t>{c, everywhere}));

    // Without the on-screen bit every window is listed, wherever it is.
    auto every = numbers(listed(sim.platform().windowServer, 16));
    for (WindowId id : {a, b, c, everywhere})
        EXPECT_EQ(std::count(every.begin(), every.end(), id), 1);
}

TEST(SimWindowList, EntriesCarryThePlatformKeysAndTitlesOnlyWithScreenRecording) {
    SimDesktop sim;
    auto& app = sim.launch({.name = "Notes"});
    WindowId w = sim.open(app, {.title = "memo", .bounds = {10, 20, 300, 200}, .alpha = 0.5});
    auto& server = sim.platform().windowServer;

    auto list = listed(server, 17);
    const Value* e = entryOf(*list, w);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->find(kCGWindowOwnerPID)->asInteger(), app.pid());
    EXPECT_EQ(*e->find(kCGWindowOwnerName)->asString(), "Notes");
    EXPECT_EQ(e->find(kCGWindowLayer)->asInteger(), 0);
    EXPECT_EQ(e->find(kCGWindowAlpha)->asDouble(), 0.5);
    EXPECT_EQ(rectFromDictionary(*e->find(kCGWindowBounds)), Rect(10, 20, 300, 200));
    // Without the screen recording permission the title key is absent altogether, not present with
    // an empty text.
    EXPECT_EQ(e->find(kCGWindowName), nullptr);

    sim.settings.screenRecording = true;
    list = listed(server, 17);
    EXPECT_EQ(*entryOf(*list, w)->find(kCGWindowName)->asString(), "memo");

    // A planted deviation: a key missing, another of the wrong type.
    sim.window(w).listValues[kCGWindowLayer] = Value();
    // A planted value overrides the computed one for its key. The empty Value set for the layer
    // removes that key, and the text here replaces the rectangle.
    sim.window(w).listValues[kCGWindowBounds] = Value("wide");
    list = listed(server, 17);
    EXPECT_EQ(entryOf(*list, w)->find(kCGWindowLayer), nullptr);
    EXPECT_TRUE(entryOf(*list, w)->find(kCGWindowBounds)->isString());

    sim.settings.windowListFails = true;
    EXPECT_FALSE(listed(server, 17));
}

TEST(SimWindowList, FrontToBackWithHigherLayersFirstAndDesktopElementsLast) {
    SimDesktop sim;
    auto& app = sim.launch({.name = "Editor"});
    WindowId back = sim.open(app, {.title = "back"});
    WindowId panel = sim.open(app, {.title = "palette", .layer = 3});
    WindowId front = sim.open(app, {.title = "front"});
    auto& server = sim.platform().windowServer;

    auto withDesktop = *listed(server, 1);
    auto ids = numbers(withDesktop);
    // Three windows and at least one desktop element, which option 1 alone does not leave out.
    ASSERT_GE(ids.size(), 4u);
    // The palette leads because its layer 3 is above layer 0, although "front" was opened after
    // it. Within one layer the newest window comes first.
    EXPECT_EQ((std::vector<std::uint32_t>(ids.begin(), ids.begin() + 3)),
              (std::vector<std::uint32_t>{panel, front, back}));
    EXPECT_EQ(withDesktop.back().find(kCGWindowLayer)->asInteger(), SimDesktop::kDesktopLayer);

    auto without = *listed(server, 17);
    EXPECT_EQ(numbers(without), (std::vector<std::uint32_t>{panel, front, back}));

    sim.raise(back);
    // Raising moves the window only within its own layer, so the palette stays ahead of it.
    EXPECT_EQ(numbers(listed(server, 17)), (std::vector<std::uint32_t>{panel, back, front}));
}

TEST(SimWindowList, ShowDesktopPutsTheDockOnScreenAndMovesWindowsOff) {
    SimDesktop sim;
    auto& app = sim.launch({.name = "Editor"});
    WindowId w = sim.open(app, {.title = "doc", .bounds = {100, 100, 800, 600}});
    auto& server = sim.platform().windowServer;
    // The sign of show-desktop is an on-screen window at layer 18 owned by the Dock; both are
    // compared, since either alone could match something else.
    auto dockShown = [&] {
        auto list = listed(server, 1);
        for (auto& e : *list)
            if (e.find(kCGWindowLayer)->asInteger() == 18 &&
                *e.find(kCGWindowOwnerName)->asString() == "Dock")
                return true;
        return false;
    };
    EXPECT_FALSE(dockShown());

    sim.showDesktop();
    EXPECT_TRUE(dockShown());
    auto list = listed(server, 17);
    Rect bounds = *rectFromDictionary(*entryOf(*list, w)->find(kCGWindowBounds));
    // The window is still listed as on screen, but its bounds lie wholly outside the display. Only
    // the position changes, so the size stays 800 by 600.
    EXPECT_TRUE(bounds.intersection(server.displayBounds(sim.displays().front())).isNull());
    EXPECT_EQ(bounds.size, (Size{800, 600}));

    // The user activating an application ends it; the system moving the front
    // by itself (the front application hid) does not.
    auto& other = sim.launch({.name = "Other"});
    sim.activate(app);
    EXPECT_FALSE(dockShown());
    sim.activate(other);
    sim.showDesktop();
    // Hiding the front application hands the front to Editor without the user choosing it, so
    // show-desktop goes on until focus() below ends it.
    sim.hide(other);
    EXPECT_EQ(sim.frontmost(), &app);
    EXPECT_TRUE(dockShown());
    sim.focus(w);
    EXPECT_FALSE(dockShown());
    list = listed(server, 17);
    // The window returns to the place it had before show-desktop.
    EXPECT_EQ(rectFromDictionary(*entryOf(*list, w)->find(kCGWindowBounds)),
              Rect(100, 100, 800, 600));
}

TEST(SimWindowList, DisplaysAndScreens) {
    SimDesktop sim;
    auto& server = sim.platform().windowServer;
    auto& screens = sim.platform().screens;
    CGDirectDisplayID second =
        sim.addDisplay({.bounds = {1440, 0, 1920, 1080}, .menuBar = 25, .dock = 70});

    EXPECT_EQ(server.activeDisplayList(16).size(), 2u);
    // The argument caps the answer: two displays exist, but room for one gives one.
    EXPECT_EQ(server.activeDisplayList(1).size(), 1u);
    EXPECT_EQ(server.displayBounds(second), Rect(1440, 0, 1920, 1080));

    auto main = screens.mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->frame, Rect(0, 0, 1440, 900));
    // The menu bar takes 25 from the top, 900 - 25 = 875. With y growing upward the origin stays
    // at 0.
    EXPECT_EQ(main->visibleFrame, Rect(0, 0, 1440, 875));
    // The toolkit's y grows upward from the primary display's bottom edge.
    EXPECT_EQ(screens.screens().at(1).frame, Rect(1440, -180, 1920, 1080));
    // The frame's bottom edge is 900 - 1080 = -180. The Dock lifts the visible part by 70 to -110,
    // and the height loses Dock and menu bar: 1080 - 70 - 25 = 985.
    EXPECT_EQ(screens.screens().at(1).visibleFrame, Rect(1440, -110, 1920, 985));

    sim.setMainDisplay(std::nullopt);
    // There can be no main screen while displays are still attached, so a caller has to handle the
    // empty answer apart from an empty list of screens.
    EXPECT_FALSE(screens.mainScreen());
    for (auto d : sim.displays()) sim.removeDisplay(d);
    EXPECT_TRUE(screens.screens().empty());
    EXPECT_TRUE(server.activeDisplayList(16).empty());
}

}  // namespace
}  // namespace pennik
