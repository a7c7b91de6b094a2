// Accessibility elements over X windows: what the store reads and writes,
// the notifications it registers for, and a client that stopped answering.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "settings/AppLog.h"
#include "tests/x11/X11Backend.h"
#include "windows/SystemCalls.h"
#include "windows/WindowStore.h"

namespace pennik::x11test {
namespace {

std::optional<std::string> text(X11Accessibility& ax, const AXUIElement& e, const char* name) {
    AXValue v;
    if (ax.copyAttributeValue(e, name, v) != kAXErrorSuccess) return std::nullopt;
    auto s = v.get<std::string>();
    return s ? std::optional(*s) : std::nullopt;
}

std::optional<bool> flag(X11Accessibility& ax, const AXUIElement& e, const char* name) {
    AXValue v;
    if (ax.copyAttributeValue(e, name, v) != kAXErrorSuccess) return std::nullopt;
    auto b = v.get<bool>();
    return b ? std::optional(*b) : std::nullopt;
}

std::vector<xcb_window_t> windowsOf(X11Accessibility& ax, std::int32_t pid) {
    AXValue v;
    std::vector<xcb_window_t> out;
    if (ax.copyAttributeValue(ax.createApplication(pid), "AXWindows", v) != kAXErrorSuccess)
        return out;
    for (auto& e : *v.get<AXValue::Array>())
        out.push_back(dynamic_cast<const X11Element&>(**e.get<AXUIElement>()).window);
    return out;
}

TEST(X11Accessibility, TheStoreReadsAWindowsAttributes) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient client(b.desk, {"--title", "메모장", "--size", "640x480", "--pos", "100,120"});
    TestClient dialog(b.desk, {"--title", "저장할까요?", "--type", "DIALOG", "--size", "150x80"});
    ASSERT_TRUE(client.ready() && dialog.ready());

    auto w = b.ax->windowElement(client.window(), client.pid());
    EXPECT_EQ(text(*b.ax, w, "AXTitle"), "메모장");
    EXPECT_EQ(text(*b.ax, w, "AXSubrole"), "AXStandardWindow");
    EXPECT_EQ(text(*b.ax, b.ax->windowElement(dialog.window(), dialog.pid()), "AXSubrole"),
              "AXDialog");
    EXPECT_EQ(flag(*b.ax, w, "AXMinimized"), false);
    AXValue size, pos;
    ASSERT_EQ(b.ax->copyAttributeValue(w, "AXSize", size), kAXErrorSuccess);
    ASSERT_EQ(b.ax->copyAttributeValue(w, "AXPosition", pos), kAXErrorSuccess);
    EXPECT_GE(size.get<AXSizeValue>()->size.width, 640);
    EXPECT_GT(size.get<AXSizeValue>()->size.height, 480);
    AXValue none;
    EXPECT_EQ(b.ax->copyAttributeValue(w, "AXNoSuchThing", none), kAXErrorAttributeUnsupported);
    pid_t32 pid = 0;
    EXPECT_EQ(b.ax->getPid(w, pid), kAXErrorSuccess);
    EXPECT_EQ(pid, client.pid());

    // The store's own read, through its private-function lookups.
    SimLog log;
    AppLog appLog(log);
    SystemCalls calls(*b.symbols, appLog);
    auto items = WindowStore::read(*b.ax, calls, client.pid());
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().id, client.window());
    EXPECT_EQ(items->front().title, "메모장");
    // A small dialog is not a window to switch to, as on the Mac.
    auto dialogs = WindowStore::read(*b.ax, calls, dialog.pid());
    ASSERT_TRUE(dialogs);
    EXPECT_TRUE(dialogs->empty());

    // Gone: the element is invalid, the process has no windows.
    ASSERT_TRUE(client.command("close"));
    b.desk.sync();
    EXPECT_EQ(b.ax->copyAttributeValue(w, "AXTitle", none), kAXErrorInvalidUIElement);
}

TEST(X11Accessibility, RaiseMinimiseAndRestore) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient first(b.desk, {"--title", "첫째"});
    TestClient second(b.desk, {"--title", "둘째"});
    ASSERT_TRUE(first.ready() && second.ready());
    // The manager gives the newest window the focus; until it has, that
    // could come after the raise and take it back.
    ASSERT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == second.window(); }, 3));
    auto w = b.ax->windowElement(first.window(), first.pid());

    ASSERT_EQ(b.ax->performAction(w, "AXRaise"), kAXErrorSuccess);
    ASSERT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == first.window(); }, 3));
    EXPECT_EQ(flag(*b.ax, w, "AXMain"), true);
    EXPECT_EQ(flag(*b.ax, b.ax->createApplication(first.pid()), "AXFrontmost"), true);

    ASSERT_EQ(b.ax->setAttributeValue(w, "AXMinimized", AXValue(true)), kAXErrorSuccess);
    ASSERT_TRUE(b.desk.waitFor([&] { return flag(*b.ax, w, "AXMinimized") == true; }, 3));
    // Still among its application's windows, as minimised windows are on the Mac.
    EXPECT_EQ(windowsOf(*b.ax, first.pid()), std::vector<xcb_window_t>{first.window()});

    ASSERT_EQ(b.ax->setAttributeValue(w, "AXMinimized", AXValue(false)), kAXErrorSuccess);
    ASSERT_TRUE(b.desk.waitFor([&] { return flag(*b.ax, w, "AXMinimized") == false; }, 3));
    EXPECT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == first.window(); }, 3));
}

// The store presses on a background thread; the pong comes back through the
// main thread, which the test runs meanwhile.
AXError pressOffMain(X11Backend& b, const AXUIElement& window) {
    AXValue button;
    if (AXError e = b.ax->copyAttributeValue(window, "AXCloseButton", button); e != kAXErrorSuccess)
        return e;
    std::atomic<bool> done{false};
    AXError result = kAXErrorFailure;
    std::thread presser([&] {
        result = b.ax->performAction(*button.get<AXUIElement>(), "AXPress");
        done = true;
    });
    b.until([&] { return done.load(); }, 10);
    presser.join();
    return result;
}

// What counts as a refusal: what the window manager and the client say, not
// whether the window went (a client may keep it, asking to save first).
TEST(X11Accessibility, ThePressFailsWhereTheWindowCannotOrDoesNotAnswer) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient plain(b.desk, {"--title", "보통"});
    TestClient keeps(b.desk, {"--title", "고집", "--refuse-close"});
    TestClient pinged(b.desk, {"--title", "대답", "--ping"});
    TestClient hung(b.desk, {"--title", "멈춤", "--ping"});
    TestClient locked(b.desk, {"--title", "잠김", "--refuse-close"});
    ASSERT_TRUE(plain.ready() && keeps.ready() && pinged.ready() && hung.ready() && locked.ready());
    auto element = [&](TestClient& c) {
        auto e = b.ax->windowElement(c.window(), c.pid());
        b.ax->setMessagingTimeout(e, 0.6f);
        return e;
    };

    EXPECT_EQ(pressOffMain(b, element(plain)), kAXErrorSuccess);
    EXPECT_TRUE(plain.waitLine("closed ", 3));
    EXPECT_TRUE(b.desk.waitFor([&] { return !b.desk.inClientList(plain.window()); }, 3));
    // Gone: the button of a window that went fails.
    AXValue stale;
    EXPECT_EQ(b.ax->copyAttributeValue(element(plain), "AXCloseButton", stale),
              kAXErrorInvalidUIElement);

    // Asked and kept: the client took the press.
    EXPECT_EQ(pressOffMain(b, element(keeps)), kAXErrorSuccess);
    EXPECT_TRUE(keeps.waitLine("delete ", 3));
    EXPECT_TRUE(b.desk.inClientList(keeps.window()));

    EXPECT_EQ(pressOffMain(b, element(pinged)), kAXErrorSuccess);
    EXPECT_TRUE(pinged.waitLine("closed ", 3));

    // openbox keeps the close action of a window whose Motif hints leave it
    // out, and kills a client that cannot be asked: both close.
    TestClient motif(b.desk, {"--title", "모티프", "--no-close"});
    TestClient killed(b.desk, {"--title", "못 묻는 창", "--no-delete"});
    ASSERT_TRUE(motif.ready() && killed.ready());
    EXPECT_EQ(pressOffMain(b, element(motif)), kAXErrorSuccess);
    EXPECT_TRUE(motif.waitLine("closed ", 3));
    EXPECT_EQ(pressOffMain(b, element(killed)), kAXErrorSuccess);
    EXPECT_TRUE(b.desk.waitFor([&] { return !b.desk.inClientList(killed.window()); }, 3));

    // Stopped: no answer within the time-out, the window stays. The request
    // itself waits in the client's queue, as it would on the Mac.
    hung.stop();
    EXPECT_EQ(pressOffMain(b, element(hung)), kAXErrorCannotComplete);
    EXPECT_TRUE(b.desk.inClientList(hung.window()));
    hung.resume();
    EXPECT_TRUE(hung.waitLine("closed ", 3));

    // A window manager that takes the close action away (as one that honours
    // the Motif hints does; openbox keeps it): the button is disabled and its
    // press sends nothing.
    auto w = element(locked);
    AXValue button;
    ASSERT_EQ(b.ax->copyAttributeValue(w, "AXCloseButton", button), kAXErrorSuccess);
    const AXUIElement& closeButton = *button.get<AXUIElement>();
    EXPECT_EQ(flag(*b.ax, closeButton, "AXEnabled"), true);
    xcb_atom_t move = b.desk.atom("_NET_WM_ACTION_MOVE");
    xcb_change_property(b.desk.xcb(), XCB_PROP_MODE_REPLACE, locked.window(),
                        b.desk.atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 32, 1, &move);
    b.desk.sync();
    EXPECT_EQ(flag(*b.ax, closeButton, "AXEnabled"), false);
    EXPECT_EQ(pressOffMain(b, w), kAXErrorCannotComplete);
    // A request of the test's own after it: its "delete" is the only one.
    b.actions->close(locked.window());
    b.conn->flush();
    ASSERT_TRUE(locked.waitLine("delete ", 3));
    ASSERT_TRUE(locked.command("sync") && locked.command("sync"));
    for (const std::string& line : locked.lines()) EXPECT_NE(line.rfind("delete ", 0), 0u) << line;
    EXPECT_TRUE(b.desk.inClientList(locked.window()));
}

TEST(X11Accessibility, NotificationsReachTheProcesssObserver) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient client(b.desk, {"--title", "알림"});
    TestClient other(b.desk, {"--title", "다른 것"});
    ASSERT_TRUE(client.ready() && other.ready());
    b.settle();

    std::vector<std::string> seen;
    std::vector<xcb_window_t> about;  // the window each note names, or none
    AXObserver observer;
    ASSERT_EQ(b.ax->observerCreate(
                  client.pid(),
                  [&](const AXObserver&, const AXUIElement& element, const std::string& name) {
                      seen.push_back(name);
                      const auto* x = dynamic_cast<const X11Element*>(element.get());
                      about.push_back(x ? x->window : XCB_NONE);
                  },
                  observer),
              kAXErrorSuccess);
    auto app = b.ax->createApplication(client.pid());
    for (const char* note : WindowStore::notes)
        EXPECT_EQ(b.ax->observerAddNotification(observer, app, note), kAXErrorSuccess) << note;
    EXPECT_EQ(b.ax->observerAddNotification(observer, app, "AXWindowCreated"),
              kAXErrorNotificationAlreadyRegistered);
    EXPECT_EQ(b.ax->observerAddNotification(observer, app, "AXNoSuchNote"),
              kAXErrorNotificationUnsupported);
    b.ax->addToMainRunLoop(observer);
    auto has = [&](const std::string& name) {
        return std::find(seen.begin(), seen.end(), name) != seen.end();
    };

    ASSERT_TRUE(client.command("open 두 번째 창"));
    EXPECT_TRUE(b.until([&] { return has("AXWindowCreated"); }));
    b.actions->minimize(client.window());
    EXPECT_TRUE(b.until([&] { return has("AXWindowMiniaturized"); }));
    b.actions->activate(client.window());
    EXPECT_TRUE(b.until([&] { return has("AXWindowDeminiaturized"); }));
    EXPECT_TRUE(
        b.until([&] { return has("AXFocusedWindowChanged") && has("AXMainWindowChanged"); }));
    ASSERT_TRUE(b.workspace->hide(client.pid()));
    EXPECT_TRUE(b.until([&] { return has("AXApplicationHidden"); }));
    ASSERT_TRUE(b.workspace->unhide(client.pid()));
    EXPECT_TRUE(b.until([&] { return has("AXApplicationShown"); }));

    // Another process's changes are not this observer's; none after removal.
    EXPECT_TRUE(b.until([&] {
        for (xcb_window_t w : b.windowsOf(client.pid()))
            if (b.clients->read(w)->hidden) return false;
        return true;
    }));
    b.settle();
    b.actions->minimize(other.window());
    b.settle();
    // The client's own notes from the hiding may still trickle in: only
    // the other window must never be named.
    EXPECT_EQ(std::count(about.begin(), about.end(), other.window()), 0);
    b.ax->removeFromMainRunLoop(observer);
    seen.clear();
    b.actions->minimize(client.window());
    b.settle();
    EXPECT_TRUE(seen.empty());
}

TEST(X11Accessibility, AStoppedClientCostsItsScanNoMoreThanTheTimeOut) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient client(b.desk, {"--title", "멈춘 창"});
    ASSERT_TRUE(client.ready());
    client.stop();

    // The store's scan, on a background job as the store runs it: the reads
    // ask the server, never the stopped client.
    SimLog log;
    AppLog appLog(log);
    SystemCalls calls(*b.symbols, appLog);
    std::atomic<bool> done{false};
    std::optional<std::vector<WindowItem>> items;
    bool raised = false;
    const double started = b.dispatch.now();
    b.dispatch.background(QoS::userInitiated, [&] {
        auto read = WindowStore::read(*b.ax, calls, client.pid());
        const bool raise = b.ax->performAction(b.ax->windowElement(client.window(), client.pid()),
                                               "AXRaise") == kAXErrorSuccess;
        b.dispatch.async([&, read, raise] {
            items = read;
            raised = raise;
            done = true;
        });
    });
    ASSERT_TRUE(b.until([&] { return done.load(); }, WindowStore::kMessagingTimeout));
    EXPECT_LE(b.dispatch.now() - started, WindowStore::kMessagingTimeout);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().title, "멈춘 창");
    EXPECT_TRUE(raised);
    client.resume();
}

}  // namespace
}  // namespace pennik::x11test
