// The test desktop itself: the servers are up, clients appear and change as
// told, injected keys reach the focused client.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "tests/x11/fixture/DesktopEnvironment.h"
#include "tests/x11/fixture/KeyInjector.h"
#include "tests/x11/fixture/SessionBus.h"
#include "tests/x11/fixture/TestClient.h"

namespace pennik::x11test {
namespace {

TEST(TestDesktopFixture, ClientAppearsRetitlesAndReceivesKeys) {
    TestDesktop& desk = DesktopEnvironment::desktop();
    EXPECT_EQ(desk.windowManagerName(), "Openbox");

    TestClient client(desk, {"--title", "카카오톡", "--pid", "4242"});
    ASSERT_TRUE(client.ready());
    EXPECT_EQ(desk.text(client.window(), "_NET_WM_NAME"), "카카오톡");
    EXPECT_EQ(desk.cardinals(client.window(), "_NET_WM_PID"), std::vector<std::uint32_t>{4242});

    desk.watch(client.window());
    ASSERT_TRUE(client.command("title 새 제목"));
    EXPECT_TRUE(
        desk.waitFor([&] { return desk.text(client.window(), "_NET_WM_NAME") == "새 제목"; }, 2.0));

    // The injected key goes to whichever window has the focus, so the tap must wait until this
    // client is the active one, or the key lines below might never come.
    ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == client.window(); }, 5.0));
    KeyInjector keys;
    ASSERT_TRUE(keys.ok());
    keys.tap(KeyInjector::kA);
    // The space after 38 ends the number, so a longer one beginning with the same digits does not
    // match.
    EXPECT_TRUE(client.waitLine("key press 38 ", 2.0));
    EXPECT_TRUE(client.waitLine("key release 38 ", 2.0));
}

TEST(TestDesktopFixture, ClientThatRefusesToCloseStaysAndSaysSo) {
    TestDesktop& desk = DesktopEnvironment::desktop();
    TestClient client(desk, {"--refuse-close", "--no-pid"});
    ASSERT_TRUE(client.ready());
    // A property that is not set reads as nothing, which differs from an empty list.
    EXPECT_EQ(desk.cardinals(client.window(), "_NET_WM_PID"), std::nullopt);

    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = client.window();
    ev.type = desk.atom("WM_PROTOCOLS");
    ev.data.data32[0] = desk.atom("WM_DELETE_WINDOW");
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events it selected.
    xcb_send_event(desk.xcb(), 0, client.window(), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ev));
    desk.sync();
    EXPECT_TRUE(client.waitLine("delete ", 2.0));
    // Right after the request the window would be listed even if it were about to go, so one more
    // command goes through the client before the list is read.
    ASSERT_TRUE(client.command("sync"));
    EXPECT_TRUE(desk.inClientList(client.window()));

    ASSERT_TRUE(client.command("close"));
    EXPECT_TRUE(desk.waitFor([&] { return !desk.inClientList(client.window()); }, 2.0));
}

// The desktop reaches no session bus; one a test starts is its own, starts no
// services (not the accessibility bus either), and ends with the test.
TEST(TestDesktopFixture, SessionBusOnlyOfTheTestsOwn) {
    // The result is unused: the desktop must be up before the environment is looked at.
    DesktopEnvironment::desktop();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");

    std::string why;
    auto bus = SessionBus::start(&why);
    ASSERT_TRUE(bus) << why;
    EXPECT_EQ(bus->address().rfind("unix:path=/tmp/pennik-bus-", 0), 0u) << bus->address();
    ChildProcess ask(
        {"dbus-send", "--bus=" + bus->address(), "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"},
        {.pipes = true});
    std::string reply;
    while (auto line = ask.readLine(5)) reply += *line + "\n";
    // Checked first, because an empty or failed reply would pass the next check too.
    EXPECT_NE(reply.find("\"org.freedesktop.DBus\""), std::string::npos) << reply;
    EXPECT_EQ(reply.find("org.a11y"), std::string::npos) << reply;

    // Copied now, since the bus object is gone after the reset.
    const pid_t daemon = bus->pid();
    bus.reset();
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie still does, so
    // the daemon must be reaped, not just ended, when the reset returns.
    EXPECT_NE(kill(daemon, 0), 0);
}

}  // namespace
}  // namespace pennik::x11test
