// The window list on a real desktop: what the logic reads of it, in the
// Mac's terms, for ordinary, Korean, compound-text, minimised, other-desktop
// and put-away windows, and windows that vanish while being read.
#include <gtest/gtest.h>

#include "tests/x11/X11Backend.h"
#include "windows/WindowStore.h"

namespace pennik::x11test {
namespace {

std::string title(const std::optional<Value>& e) {
    if (!e) return "(no entry)";
    auto n = e->find(kCGWindowName);
    return n && n->asString() ? *n->asString() : "";
}

std::int64_t integer(const Value& e, const char* key) {
    auto v = e.find(key);
    return v && v->asInteger() ? *v->asInteger() : -1;
}

std::vector<xcb_window_t> numbers(const std::optional<WindowInfo>& answer) {
    std::optional<Value::Array> list;
    if (answer) list = answer->values();
    std::vector<xcb_window_t> out;
    if (list)
        for (const Value& e : *list)
            out.push_back(static_cast<xcb_window_t>(integer(e, kCGWindowNumber)));
    return out;
}

std::ptrdiff_t position(const std::vector<xcb_window_t>& list, xcb_window_t w) {
    auto it = std::find(list.begin(), list.end(), w);
    return it == list.end() ? -1 : it - list.begin();
}

TEST(X11WindowList, EntriesFrontToBackInTheMacKeys) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient back(b.desk, {"--title", "뒤 창", "--class", "backapp", "--size", "400x300"});
    TestClient front(b.desk, {"--title", "카카오톡", "--pid", "4242", "--size", "500x350"});
    TestClient dock(b.desk, {"--title", "panel", "--type", "DOCK", "--size", "300x30"});
    ASSERT_TRUE(back.ready() && front.ready() && dock.ready());
    ASSERT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == front.window(); }, 5));

    auto list = b.server->copyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    ASSERT_TRUE(list);
    auto order = numbers(list);
    // The dock's layer is above the normal ones; among those the newest is in front.
    EXPECT_LT(position(order, dock.window()), position(order, front.window()));
    EXPECT_LT(position(order, front.window()), position(order, back.window()));
    ASSERT_GE(position(order, back.window()), 0);

    auto e = b.entry(kCGWindowListOptionOnScreenOnly, front.window());
    ASSERT_TRUE(e);
    EXPECT_EQ(title(e), "카카오톡");
    EXPECT_EQ(integer(*e, kCGWindowLayer), 0);
    EXPECT_EQ(e->find(kCGWindowAlpha)->asDouble(), 1.0);
    // The pid the window claims is not its process's: the server's answer wins.
    EXPECT_EQ(integer(*e, kCGWindowOwnerPID), front.pid());
    auto bounds = rectFromDictionary(*e->find(kCGWindowBounds));
    ASSERT_TRUE(bounds);
    // The frame holds the 500 × 350 client and openbox's title bar above it.
    EXPECT_GE(bounds->width(), 500);
    EXPECT_GT(bounds->height(), 350);
    EXPECT_GE(bounds->minX(), 0);
    EXPECT_GE(bounds->minY(), 0);

    auto d = b.entry(0, dock.window());
    ASSERT_TRUE(d);
    EXPECT_EQ(integer(*d, kCGWindowLayer), 20);
    auto backEntry = b.entry(0, back.window());
    ASSERT_TRUE(backEntry);
    auto owner = backEntry->find(kCGWindowOwnerName);
    ASSERT_TRUE(owner && owner->asString());
    EXPECT_EQ(*owner->asString(), "backapp");

    // What the logic makes of it: the two normal windows, front first.
    auto items = WindowStore::list(*b.server, WindowStore::kOnScreenList);
    std::vector<std::uint32_t> ids;
    for (auto& item : items)
        if (item.id == front.window() || item.id == back.window()) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{front.window(), back.window()}));
}

TEST(X11WindowList, TitlesInEveryEncoding) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    // xterm -T writes only WM_NAME, as compound text for anything past Latin-1.
    ChildProcess xterm({"xterm", "-T", "터미널 café", "-e", "sleep", "100"}, {});
    TestClient latin(b.desk, {"--wm-name", "caf\xE9"});
    TestClient none(b.desk, {"--wm-name", ""});
    ASSERT_TRUE(latin.ready() && none.ready());
    xcb_window_t term = XCB_NONE;
    ASSERT_TRUE(b.desk.waitFor(
        [&] {
            for (xcb_window_t w : b.desk.clientList())
                if (b.desk.cardinals(w, "_NET_WM_PID") ==
                    std::vector<std::uint32_t>{static_cast<std::uint32_t>(xterm.pid())})
                    term = w;
            return term != XCB_NONE;
        },
        10));
    ASSERT_EQ(b.desk.text(term, "_NET_WM_NAME"), std::nullopt);
    EXPECT_EQ(title(b.entry(0, term)), "터미널 café");
    EXPECT_EQ(title(b.entry(0, latin.window())), "café");
    EXPECT_EQ(title(b.entry(0, none.window())), "");

    // A retitle shows at once in the next list.
    TestClient client(b.desk, {"--title", "처음"});
    ASSERT_TRUE(client.ready());
    ASSERT_TRUE(client.command("title 두 번째 제목"));
    EXPECT_EQ(title(b.entry(0, client.window())), "두 번째 제목");
}

TEST(X11WindowList, MinimisedAndOtherDesktopWindowsAreListedOnlyWithAllWindows) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient here(b.desk, {"--title", "여기"});
    TestClient there(b.desk, {"--title", "저기", "--desktop", "1"});
    ASSERT_TRUE(here.ready() && there.ready());
    EXPECT_TRUE(b.entry(kCGWindowListOptionOnScreenOnly, here.window()));
    EXPECT_FALSE(b.entry(kCGWindowListOptionOnScreenOnly, there.window()));
    EXPECT_TRUE(b.entry(kCGWindowListExcludeDesktopElements, there.window()));

    b.actions->minimize(here.window());
    b.desk.watch(here.window());
    ASSERT_TRUE(b.desk.waitFor(
        [&] { return !b.entry(kCGWindowListOptionOnScreenOnly, here.window()); }, 3));
    EXPECT_TRUE(b.entry(kCGWindowListOptionAll, here.window()));
}

TEST(X11WindowList, ShowDesktopReadsAsTheDockPuttingWindowsAway) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient client(b.desk, {"--title", "보이는 창", "--size", "600x400"});
    ASSERT_TRUE(client.ready());
    EXPECT_FALSE(WindowStore::isShowingDesktop(*b.server));

    b.actions->showDesktop(true);
    ASSERT_TRUE(b.desk.waitFor(
        [&] {
            return b.desk.cardinals(b.desk.root(), "_NET_SHOWING_DESKTOP") ==
                   std::vector<std::uint32_t>{1};
        },
        3));
    EXPECT_TRUE(WindowStore::isShowingDesktop(*b.server));
    EXPECT_TRUE(WindowStore::isCovered(*b.server));
    auto e = b.entry(kCGWindowListOptionOnScreenOnly, client.window());
    ASSERT_TRUE(e);
    auto bounds = rectFromDictionary(*e->find(kCGWindowBounds));
    ASSERT_TRUE(bounds);
    EXPECT_GE(bounds->minX(), 1920);

    // The Dock's wake notification ends it.
    auto wake = b.symbols->find(kGlobalNamespace, "CoreDockSendNotification");
    ASSERT_TRUE(wake);
    std::get<CoreDockSendNotificationFn> (*wake)("com.apple.showdesktop.awake", nullptr);
    ASSERT_TRUE(b.desk.waitFor([&] { return !WindowStore::isCovered(*b.server); }, 3));
    EXPECT_TRUE(b.entry(kCGWindowListOptionOnScreenOnly, client.window()));
}

TEST(X11WindowList, WindowsThatVanishOrNeverExistedAreLeftOut) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient live(b.desk, {"--title", "남는 창"});
    TestClient doomed(b.desk, {"--title", "사라질 창"});
    ASSERT_TRUE(live.ready() && doomed.ready());
    const xcb_window_t gone = doomed.window();
    ASSERT_TRUE(doomed.command("close"));
    b.desk.sync();
    // Between the list and the reads of its windows: one is gone, one never was.
    auto read = b.clients->read({gone, live.window(), 0x7FFFFFF0u});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().window, live.window());
    EXPECT_EQ(read.front().title, "남는 창");
}

TEST(X11WindowList, UntrustedPropertiesFallBack) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    // An icon that promises four billion pixels (openbox puts its own in its
    // place: the decoder's own tests hold the rest), and a type nobody knows.
    TestClient liar(b.desk, {"--title", "거짓말", "--icon", "65535x65535:16", "--type", "NONSENSE",
                             "--no-pid", "--class", "liar"});
    ASSERT_TRUE(liar.ready());
    auto e = b.entry(0, liar.window());
    ASSERT_TRUE(e);
    EXPECT_EQ(integer(*e, kCGWindowLayer), 0);
    EXPECT_EQ(title(e), "거짓말");
    const auto pid = integer(*e, kCGWindowOwnerPID);
    EXPECT_EQ(pid, liar.pid());  // the server still knows the process
    b.settle();
    auto app = b.workspace->runningApplication(static_cast<std::int32_t>(pid));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->localizedName(), "liar");
}

TEST(X11WindowList, WhatAWindowKeepsIsReadAgainWhenItChanges) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient client(b.desk, {"--title", "바뀌는 창", "--class", "before"});
    ASSERT_TRUE(client.ready());
    auto owner = [&] {
        auto e = b.entry(0, client.window());
        auto n = e ? e->find(kCGWindowOwnerName) : nullptr;
        return n && n->asString() ? *n->asString() : std::string();
    };
    ASSERT_EQ(owner(), "before");
    // Another client rewrites the class and the type: the next lists say so.
    const char klass[] = "after\0after";
    xcb_change_property(b.desk.xcb(), XCB_PROP_MODE_REPLACE, client.window(), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof klass, klass);
    const xcb_atom_t dock = b.desk.atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(b.desk.xcb(), XCB_PROP_MODE_REPLACE, client.window(),
                        b.desk.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    b.desk.sync();
    EXPECT_TRUE(b.until([&] { return owner() == "after"; }));
    EXPECT_TRUE(b.until([&] {
        auto e = b.entry(0, client.window());
        return e && e->find(kCGWindowLayer)->asInteger() == 20;
    }));
}

}  // namespace
}  // namespace pennik::x11test
