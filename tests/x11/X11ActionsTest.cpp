// The requests to the window manager: each window's activation reaches it
// once, and none waits behind the reads of the main connection.
#include <gtest/gtest.h>
#include <xcb/sync.h>

#include <csignal>

#include "tests/x11/ActivationCounter.h"
#include "tests/x11/X11Backend.h"

namespace pennik::x11test {
namespace {

TEST(X11Actions, BackAndForthIsARequestEachTime) {
    X11Backend b;
    ASSERT_TRUE(b.ok() && b.actionConn);
    TestClient first(b.desk, {"--title", "앞"});
    TestClient second(b.desk, {"--title", "뒤"});
    ASSERT_TRUE(first.ready() && second.ready());
    ActivationCounter counter(b.desk);

    // Asked twice in a row, as the focus does (front process, then raise): once.
    ASSERT_TRUE(b.actions->activate(first.window()));
    ASSERT_TRUE(b.actions->activate(first.window()));
    EXPECT_EQ(counter.count(b.actions->connection(), first.window()), 1);
    EXPECT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == first.window(); }, 3));

    // Another window in between, or a minimise: asked again, and it counts.
    ASSERT_TRUE(b.actions->activate(second.window()));
    ASSERT_TRUE(b.actions->activate(first.window()));
    EXPECT_EQ(counter.count(b.actions->connection(), first.window()), 1);
    b.actions->minimize(first.window());
    ASSERT_TRUE(b.actions->activate(first.window()));
    EXPECT_EQ(counter.count(b.actions->connection(), first.window()), 1);
    EXPECT_TRUE(b.desk.waitFor(
        [&] {
            auto state = b.clients->read(first.window());
            return state && !state->hidden && b.desk.activeWindow() == first.window();
        },
        3));

    // A window that is gone: nothing sent, and the caller hears it.
    TestClient gone(b.desk, {"--title", "사라짐"});
    ASSERT_TRUE(gone.ready());
    const xcb_window_t window = gone.window();
    gone.process().signal(SIGKILL);
    ASSERT_TRUE(b.desk.waitFor([&] { return !b.clients->read(window); }, 3));
    EXPECT_FALSE(b.actions->activate(window));
    EXPECT_EQ(counter.count(b.actions->connection(), window), 0);
}

TEST(X11Actions, AFocusDoesNotWaitBehindTheMainConnection) {
    X11Backend b;
    ASSERT_TRUE(b.ok() && b.actionConn);
    TestClient first(b.desk, {"--title", "첫째"});
    TestClient second(b.desk, {"--title", "둘째"});
    ASSERT_TRUE(first.ready() && second.ready());
    ASSERT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == second.window(); }, 3));
    ASSERT_TRUE(b.clients->read(first.window()));  // the rescans have read it

    // The server holds the main connection's requests until a counter moves,
    // as thousands of queued reads would, only without end.
    xcb_connection_t* test = b.desk.xcb();
    X11Ptr<xcb_sync_initialize_reply_t> version(
        xcb_sync_initialize_reply(test, xcb_sync_initialize(test, 3, 1), nullptr));
    ASSERT_TRUE(version);
    const xcb_sync_counter_t counter = xcb_generate_id(test);
    xcb_sync_create_counter(test, counter, xcb_sync_int64_t{0, 0});
    b.desk.sync();
    xcb_connection_t* main = b.conn->xcb();
    std::free(xcb_sync_initialize_reply(main, xcb_sync_initialize(main, 3, 1), nullptr));
    xcb_sync_waitcondition_t until{};
    until.trigger = {counter, XCB_SYNC_VALUETYPE_ABSOLUTE, xcb_sync_int64_t{0, 1},
                     XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON};
    xcb_sync_await(main, 1, &until);
    b.conn->flush();

    // The desktop's focus goes on the actions' connection.
    EXPECT_TRUE(b.actions->activate(first.window()));
    EXPECT_TRUE(b.desk.waitFor([&] { return b.desk.activeWindow() == first.window(); }, 3));
    // Held up all along: the main connection's reads are still waiting.
    EXPECT_FALSE(b.clients->root());

    xcb_sync_set_counter(test, counter, xcb_sync_int64_t{0, 1});
    xcb_sync_destroy_counter(test, counter);
    b.desk.sync();
    EXPECT_TRUE(b.clients->root());
}

}  // namespace
}  // namespace pennik::x11test
