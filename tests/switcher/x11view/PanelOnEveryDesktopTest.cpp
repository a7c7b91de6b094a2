// The panel on a real X11 desktop: the x11 tests' own (Xvfb with openbox, two desktops, no
// key bindings, no session bus), waited on through the server's own answers, never by sleeping.
#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"
#include "switcher/view/AllDesktops.h"
#include "switcher/view/QtPanel.h"
#include "tests/x11/fixture/TestDesktop.h"

namespace pennik {
namespace {

using Clock = std::chrono::steady_clock;
// Limits each single wait, not a whole test.
constexpr std::chrono::seconds kBound{10};

// Set by main before the tests run, when no desktop could be started. No QApplication exists then,
// so each test must look at this before it touches a widget.
std::string skipReason;

// A client of its own beside Qt's connection, so that the tests see what the server holds and not
// what Qt believes. It owns the connection and closes it at the end.
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
    // The server makes the atom if the name is new, so none is returned only when the request
    // itself fails. Replies are allocated with malloc, hence the free.
    xcb_atom_t atom(const char* name) const {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    // Empty when the property is missing, has another type or is not made of 32-bit items, so
    // callers check for empty before they read the first item. The length comes back in bytes: one
    // desktop number is 4 bytes, so one item.
    std::vector<std::uint32_t> property(xcb_window_t w, xcb_atom_t p, xcb_atom_t type) const {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, p, type, 0, 1024), nullptr),
            &std::free);
        std::vector<std::uint32_t> out;
        if (!reply || reply->format != 32 || reply->type != type) return out;
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        out.assign(v, v + xcb_get_property_value_length(reply.get()) / 4);
        return out;
    }
    // Viewable means that the window and its ancestors are mapped, so a window unmapped on a
    // desktop change no longer counts.
    bool viewable(xcb_window_t w) const {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // Until `done` holds or the bound passes, woken by this connection's events and by
    // Qt's, which go through its event loop meanwhile.
    bool waitFor(const std::function<bool()>& done) const {
        const auto end = Clock::now() + kBound;
        while (!done()) {
            if (Clock::now() > end) return false;
            // Qt's events have to run here, or the panel would never finish showing while the test
            // waits for it.
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
            // The poll watches this connection alone, and replies read by `done` may already have
            // brought events in with them. The timeout, 5 ms with Qt running and 50 without, makes
            // sure that the condition is tried again anyway.
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, QCoreApplication::instance() ? 5 : 50);
        }
        return true;
    }
};

std::unique_ptr<Connection> connect(const std::string& display) {
    auto conn = std::make_unique<Connection>();
    conn->c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, and that must be disconnected too; the
    // destructor does so on this return.
    if (xcb_connection_has_error(conn->c)) return nullptr;
    conn->root = xcb_setup_roots_iterator(xcb_get_setup(conn->c)).data->root;
    // Root property changes wake the waits.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn->c, conn->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn->c);
    return conn;
}

PanelModel smallPanel() {
    PanelModel model;
    model.frame = Rect(200, 300, 400, 200);
    model.contentSize = Size{400, 200};
    return model;
}

TEST(PanelOnX11, AWindowIsMarkedForEveryDesktopBeforeItMapsOnce) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    auto conn = connect(std::getenv("DISPLAY"));
    ASSERT_TRUE(conn);
    QWidget window;
    // Marking comes before any show. The second call must replace what the first wrote and not add
    // to it, which the exact one-item lists below check.
    AllDesktops::mark(window);
    AllDesktops::mark(window);  // as before every show
    const auto id = static_cast<xcb_window_t>(window.winId());
    // The window exists but is unmapped, so the properties are in place before a window manager
    // first handles it.
    EXPECT_FALSE(conn->viewable(id));
    // In the window manager standard 0xFFFFFFFF stands for all desktops, where other values are a
    // desktop's index from 0.
    EXPECT_EQ(conn->property(id, conn->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL),
              std::vector<std::uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(conn->property(id, conn->atom("_NET_WM_STATE"), XCB_ATOM_ATOM),
              std::vector<std::uint32_t>{conn->atom("_NET_WM_STATE_STICKY")});
}

TEST(PanelOnX11, ShowsOnEveryDesktop) {
    if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    // On another platform plugin winId would not be an X window, and the queries below would mean
    // nothing.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto conn = connect(std::getenv("DISPLAY"));
    ASSERT_TRUE(conn);
    const xcb_atom_t wmDesktop = conn->atom("_NET_WM_DESKTOP");
    const xcb_atom_t current = conn->atom("_NET_CURRENT_DESKTOP");

    // A plain window beside it, on the first desktop only, shows when openbox has done
    // with a desktop change.
    const xcb_window_t plain = xcb_generate_id(conn->c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn->c)).data;
    xcb_create_window(conn->c, XCB_COPY_FROM_PARENT, plain, conn->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(conn->c, plain);
    xcb_flush(conn->c);
    // Waits until the window manager has put the plain window on desktop 0. Before that, a desktop
    // change might not hide it, and its going could not serve as the signal.
    ASSERT_TRUE(conn->waitFor([&] {
        const auto d = conn->property(plain, wmDesktop, XCB_ATOM_CARDINAL);
        return !d.empty() && d[0] == 0 && conn->viewable(plain);
    }));

    // The simulated desktop only supplies the panel's screens; the panel's window is a real one on
    // the X server.
    SimDesktop sim;
    Platform platform = sim.platform();
    QtPanel panel(platform.screens);
    panel.draw(smallPanel());
    panel.present();
    const auto id = static_cast<xcb_window_t>(panel.window()->winId());
    ASSERT_TRUE(conn->waitFor([&] { return conn->viewable(id); }));
    ASSERT_TRUE(conn->waitFor([&] {
        const auto d = conn->property(id, wmDesktop, XCB_ATOM_CARDINAL);
        return !d.empty() && d[0] == 0xFFFFFFFFu;
    }));
    // To the second desktop: the plain window goes, the panel stays.
    xcb_client_message_event_t change{};
    // A desktop change is requested by a message to the root window, with the new index first and
    // a time second. The two substructure masks are what bring it to the window manager.
    change.response_type = XCB_CLIENT_MESSAGE;
    change.format = 32;
    change.window = conn->root;
    change.type = current;
    change.data.data32[0] = 1;
    change.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn->c, 0, conn->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&change));
    xcb_flush(conn->c);
    // The property alone could change before the windows are dealt with. Once the plain window is
    // gone too, the panel can be checked directly, without another wait.
    ASSERT_TRUE(conn->waitFor([&] {
        const auto d = conn->property(conn->root, current, XCB_ATOM_CARDINAL);
        return !d.empty() && d[0] == 1 && !conn->viewable(plain);
    }));
    EXPECT_TRUE(conn->viewable(id));

    // Hidden and shown again, on the second desktop: still on every desktop.
    panel.hide();
    // The unmap must have reached the server first, or the next wait for a viewable window could
    // be met by the old showing.
    ASSERT_TRUE(conn->waitFor([&] { return !conn->viewable(id); }));
    panel.draw(smallPanel());
    panel.present();
    ASSERT_TRUE(conn->waitFor([&] { return conn->viewable(id); }));
    // A window manager may remove the desktop property when a window is withdrawn, so a mark made
    // for the first showing is not enough for the second.
    ASSERT_TRUE(conn->waitFor([&] {
        const auto d = conn->property(id, wmDesktop, XCB_ATOM_CARDINAL);
        return !d.empty() && d[0] == 0xFFFFFFFFu;
    }));
    panel.hide();
    xcb_destroy_window(conn->c, plain);
    xcb_flush(conn->c);
}

}  // namespace
}  // namespace pennik

// The desktop starts before QApplication and, being declared first, outlives it. If it cannot
// start, the tests still run without an application, and each skips with the reason.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Before the toolkit starts: it reads the display and the session bus once.
    std::string why;
    std::unique_ptr<pennik::x11test::TestDesktop> desk = pennik::x11test::TestDesktop::start(&why);
    if (!desk) {
        pennik::skipReason = "no virtual desktop: " + why;
        return RUN_ALL_TESTS();
    }
    // Qt picks its platform when the application is constructed, so this has to be set before it.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
