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

TEST(X11Accessibility, RaiseMinimiseRestoreAndClose) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient first(b.desk, {"--title", "첫째"});
    TestClient second(b.desk, {"--title", "둘째"});
    TestClient stubborn(b.desk, {"--title", "고집", "--refuse-close"});
    ASSERT_TRUE(first.ready() && second.ready() && stubborn.ready());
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

    AXValue button;
    ASSERT_EQ(b.ax->copyAttributeValue(w, "AXCloseButton", button), kAXErrorSuccess);
    ASSERT_TRUE(button.isElement());
    EXPECT_EQ(b.ax->performAction(*button.get<AXUIElement>(), "AXPress"), kAXErrorSuccess);
    EXPECT_TRUE(first.waitLine("closed ", 3));
    EXPECT_TRUE(b.desk.waitFor([&] { return !b.desk.inClientList(first.window()); }, 3));

    // A client that refuses: asked, and still there.
    auto s = b.ax->windowElement(stubborn.window(), stubborn.pid());
    ASSERT_EQ(b.ax->copyAttributeValue(s, "AXCloseButton", button), kAXErrorSuccess);
    EXPECT_EQ(b.ax->performAction(*button.get<AXUIElement>(), "AXPress"), kAXErrorSuccess);
    EXPECT_TRUE(stubborn.waitLine("delete ", 3));
    ASSERT_TRUE(stubborn.command("sync"));
    EXPECT_TRUE(b.desk.inClientList(stubborn.window()));
}

TEST(X11Accessibility, NotificationsReachTheProcesssObserver) {
    X11Backend b;
    ASSERT_TRUE(b.ok());
    TestClient client(b.desk, {"--title", "알림"});
    TestClient other(b.desk, {"--title", "다른 것"});
    ASSERT_TRUE(client.ready() && other.ready());
    b.settle();

    std::vector<std::string> seen;
    AXObserver observer;
    ASSERT_EQ(b.ax->observerCreate(
                  client.pid(),
                  [&](const AXObserver&, const AXUIElement&, const std::string& name) {
                      seen.push_back(name);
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
    seen.clear();
    b.actions->minimize(other.window());
    b.settle();
    EXPECT_FALSE(has("AXWindowMiniaturized"));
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
