// The desktop seam on X11: the client model the server's events keep, the
// lists it gives, and what a focus, a close, a hide and open-alone ask of the
// window manager, each read back from the server.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/sim/SimLog.h"
#include "platform/x11/X11AppFacts.h"
#include "platform/x11/X11Sound.h"
#include "platform/x11/X11Windows.h"
#include "tests/x11/ActivationCounter.h"
#include "tests/x11/fixture/DesktopEnvironment.h"
#include "tests/x11/fixture/TestClient.h"
#include "tests/x11/fixture/TestDispatch.h"

namespace pennik::x11test {
namespace {

// Goes into every desktop that make() builds, and the open-alone test compares it with the
// subsystem of each line in the log.
const std::string kSubsystem = "test.pennik";

// Runs X11Windows against a live server and window manager. The program's side has two
// connections, conn for events and reads and actionConn for its requests, while desk looks at the
// server by its own. A check through desk therefore shows what the server holds, and a check
// through windows or model shows what the program has taken in; many tests wait for the first and
// then for the second.
class X11WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        conn = X11Connection::open(dispatch, desk.display().c_str());
        actionConn = X11Connection::open(dispatch, desk.display().c_str());
        // A fatal failure here skips the test body, but gtest still runs TearDown, which for that
        // reason touches desk and before and none of the objects made below.
        ASSERT_TRUE(conn && actionConn);
        // The order matters: the model is built over the clients, the actions over the clients and
        // the second connection, and make() takes references to all of them.
        clients = std::make_unique<X11Clients>(*conn);
        model = std::make_unique<X11ClientModel>(*conn, *clients);
        actions = std::make_unique<X11Actions>(*clients, actionConn.get());
        sound = std::make_unique<X11Sound>(*conn);
        windows = make(*model);
        // Both callbacks are set before start(), so a change or a focus reported while it starts
        // is counted too.
        windows->onChange = [this] { ++changes; };
        windows->onFocus = [this](std::uint32_t id) { focused.push_back(id); };
        windows->start();
        // Taken before the test body makes its clients, so TearDown can tell windows of this test
        // from those that were there already.
        before = desk.clientList();
    }
    // A desktop over `over`, with the test's connections, as the program makes one.
    std::unique_ptr<X11Windows> make(X11ClientModel& over, double pixelRatio = 1) {
        // Parts is filled with references to the fixture's members, so desktops made here share
        // entries, images and log, and must go before the fixture does. keyTime is a function
        // reading the member at each call, which lets a test set a new time between two focuses
        // without building the desktop again.
        return std::make_unique<X11Windows>(X11Windows::Parts{
            .connection = *conn,
            .clients = *clients,
            .model = over,
            .actions = *actions,
            .sound = *sound,
            .entries = entries,
            .images = images,
            .log = log,
            .logSubsystem = kSubsystem,
            .selfPid = getpid(),
            .selfName = "펜닉",
            .keyTime = [this] { return keyTime; },
            .pixelRatio = pixelRatio,
        });
    }
    void TearDown() override {
        // The test's clients are gone from the window manager before the next test looks.
        desk.waitFor(
            [&] {
                // Only windows that are not in before hold the wait up. With before {1, 2}, a list
                // {1, 2, 9} waits for 9 to go, while {1} passes at once.
                for (xcb_window_t w : desk.clientList())
                    if (!has(before, w)) return false;
                return true;
            },
            5);
        // Nothing of this test's stays shown for the next one.
        if (desk.cardinals(desk.root(), "_NET_SHOWING_DESKTOP")
                .value_or(std::vector<std::uint32_t>{0}) != std::vector<std::uint32_t>{0}) {
            // A root without the property was taken as {0} above and does not get here, so a
            // window manager that has not set it yet is not sent a request.
            message(desk.root(), "_NET_SHOWING_DESKTOP", 0);
            desk.waitFor([&] { return !showing(); }, 3);
        }
        // A test that focuses a window on desktop 1 leaves that desktop current, and other tests
        // count on starting from desktop 0.
        if (currentDesktop() != 0) {
            message(desk.root(), "_NET_CURRENT_DESKTOP", 0);
            desk.waitFor([&] { return currentDesktop() == 0; }, 3);
        }
    }

    // Turns the test's dispatch while it waits, so the program's event handlers and timers get to
    // run. Use it for what windows, model or log should come to show; desk.waitFor is for what the
    // server shows and leaves the program's queue alone.
    bool until(const std::function<bool()>& condition, double bound = 3) {
        return dispatch.pumpUntil(condition, bound);
    }
    // A client message to the window manager, as a pager sends it.
    void message(xcb_window_t window, const char* type, std::uint32_t d0, std::uint32_t d1 = 0,
                 std::uint32_t d2 = 0, std::uint32_t d3 = 0) {
        // Zeroed first, so the fifth data word, which no caller can set, goes out as 0.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = desk.atom(type);
        ev.data.data32[0] = d0;
        ev.data.data32[1] = d1;
        ev.data.data32[2] = d2;
        ev.data.data32[3] = d3;
        // The message goes to the root with the substructure masks, because the window manager is
        // the client that selected redirection there. The window it is about is named inside the
        // event, not by the destination.
        xcb_send_event(desk.xcb(), 0, desk.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        // Makes sure the server has the message before the test goes on. The window manager
        // handles it in its own time, so callers still have to wait for the effect.
        desk.sync();
    }
    // Gives the first value of the property, or 0xFFFFFFFE when there is none. That value is kept
    // apart from 0xFFFFFFFF, which _NET_WM_DESKTOP uses for a window on all desktops, so an absent
    // property is not taken for a sticky window.
    std::uint32_t cardinal(xcb_window_t w, const char* name) {
        auto v = desk.cardinals(w, name);
        return v && !v->empty() ? (*v)[0] : 0xFFFFFFFEu;
    }
    std::uint32_t currentDesktop() { return cardinal(desk.root(), "_NET_CURRENT_DESKTOP"); }
    bool showing() { return cardinal(desk.root(), "_NET_SHOWING_DESKTOP") == 1; }
    // Asks the server, not the model, so a test can wait for the window manager's work before the
    // program has heard of it. A window without _NET_WM_STATE counts as not minimised.
    bool minimisedOnServer(xcb_window_t w) {
        auto state = desk.cardinals(w, "_NET_WM_STATE");
        const xcb_atom_t hidden = desk.atom("_NET_WM_STATE_HIDDEN");
        return state && std::find(state->begin(), state->end(), hidden) != state->end();
    }
    // The type is a parameter of its own because the same title property may hold STRING,
    // COMPOUND_TEXT or UTF8_STRING, and the reader must go by it. The format is 8, so the length
    // is in bytes, with no terminator.
    void setText(xcb_window_t w, const char* property, const char* type, std::string_view bytes) {
        xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, w, desk.atom(property),
                            desk.atom(type), 8, static_cast<std::uint32_t>(bytes.size()),
                            bytes.data());
        desk.sync();
    }
    // Keeps the order of the listing, which the tests on recency and stacking compare.
    std::vector<std::uint32_t> ids(const Desktop::Listing& listing) {
        std::vector<std::uint32_t> out;
        for (const auto& w : listing.windows) out.push_back(w.id);
        return out;
    }
    static bool has(const std::vector<std::uint32_t>& list, xcb_window_t w) {
        return std::find(list.begin(), list.end(), w) != list.end();
    }
    // Builds the list anew under the given filter. With the filter that open() returned, it
    // answers what an already open list would show now, without opening another.
    std::optional<DesktopWindow> listed(const Desktop::Filter& filter, xcb_window_t w) {
        for (const auto& item : windows->list(filter).windows)
            if (item.id == w) return item;
        return std::nullopt;
    }
    // The time of the server now, as a property change on a window of the test's reports it.
    std::uint32_t serverTime() {
        // A connection of its own keeps this window's events out of the streams that the fixture's
        // other connections read.
        xcb_connection_t* c = xcb_connect(desk.display().c_str(), nullptr);
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The event mask is given at creation, so the property change that follows is sure to be
        // reported. The window is never mapped, so the window manager does not take it on.
        xcb_create_window(c, 0, w, desk.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1,
                            "t");
        xcb_flush(c);
        std::uint32_t time = 0;
        const double deadline = X11Connection::now() + 3;
        // Polls in steps of 10 ms rather than blocking in xcb, so the 3 second deadline holds even
        // if no event comes. The result is then 0, which the caller has to check for.
        while (!time && X11Connection::now() < deadline) {
            X11Ptr<xcb_generic_event_t> e(xcb_poll_for_event(c));
            if (!e) {
                pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
                poll(&p, 1, 10);
                continue;
            }
            // The top bit of response_type marks an event sent by another client; it is masked off
            // before the type is compared.
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                time = reinterpret_cast<xcb_property_notify_event_t*>(e.get())->time;
        }
        xcb_disconnect(c);
        return time;
    }

    // One desktop serves the tests in turn, which is why TearDown puts back what a test changed on
    // the root.
    TestDesktop& desk = DesktopEnvironment::desktop();
    TestDispatch dispatch;
    // Members are destroyed in reverse order, so the connections, declared right after the
    // dispatch they were opened on, outlast the objects below that hold references to them.
    std::unique_ptr<X11Connection> conn, actionConn;
    std::unique_ptr<X11Clients> clients;
    std::unique_ptr<X11Actions> actions;
    std::unique_ptr<X11Sound> sound;
    // Points at a folder that does not exist, so no desktop entry installed on the machine can
    // change the names or icons the tests expect.
    DesktopEntries entries{{"/nonexistent"}};
    ImageCache images;
    SimLog log;
    // Stays 0, the value of XCB_CURRENT_TIME, unless a test sets a real time of the server.
    std::uint32_t keyTime = 0;
    std::unique_ptr<X11ClientModel> model;  // before the desktop: it goes after
    std::unique_ptr<X11Windows> windows;
    // Grows over the whole test, setup included, so a test notes the value first and waits for it
    // to rise.
    int changes = 0;
    // The ids in the order onFocus gave them. The tests look at the last one, since the window
    // manager's own focusing of new windows may add others before it.
    std::vector<std::uint32_t> focused;
    std::vector<xcb_window_t> before;  // the client list when the test began
};

// Filled by position, so a change in the order of Desktop::Filter's fields changes its meaning. It
// names no application and is wide enough to find a minimised window.
const Desktop::Filter kEverything{std::nullopt, false, true, true};

TEST_F(X11WindowsTest, TitlesThroughWmNameAloneReachAnOpenList) {
    // As xterm -T sets it: WM_NAME in COMPOUND_TEXT, no _NET_WM_NAME.
    TestClient term(desk, {"--wm-name", "xterm", "--wm-name-type", "COMPOUND_TEXT"});
    ASSERT_TRUE(term.ready());
    auto opened = windows->open({});
    auto item = listed(opened.filter, term.window());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "xterm");

    // Hides the fixture's before within this test: here it is the count of changes, so the wait
    // below passes only if the title change was also announced.
    const int before = changes;
    // The escape sequence at the start selects the character set of the bytes after it, so the
    // expected title comes out only if the text is decoded as COMPOUND_TEXT; taking the bytes as
    // Latin-1 or UTF-8 would not give it.
    setText(term.window(), "WM_NAME", "COMPOUND_TEXT", "\x1B$)C\xC7\xD1\xB1\xDB \xB0\xFC\xB8\xAE");
    ASSERT_TRUE(until([&] {
        auto now = listed(opened.filter, term.window());
        return changes > before && now && now->title == "한글 관리";
    }));

    // _NET_WM_NAME, once there, wins over every later WM_NAME.
    setText(term.window(), "_NET_WM_NAME", "UTF8_STRING", "새 이름");
    ASSERT_TRUE(until([&] { return listed(opened.filter, term.window())->title == "새 이름"; }));
    setText(term.window(), "WM_NAME", "STRING", "old name");
    // Opening takes in what the server has already sent. Without it the check below could pass
    // merely because the new WM_NAME had not been read yet.
    windows->open({});
    EXPECT_EQ(listed(opened.filter, term.window())->title, "새 이름");
}

TEST_F(X11WindowsTest, BeforeAnyFocusTheWindowsOfTheDesktopOnScreenComeFirst) {
    TestClient here(desk, {"--title", "여기"});
    TestClient front(desk, {"--title", "앞"});  // active: it heads the list anyway
    TestClient there(desk, {"--title", "저기", "--desktop", "1"});  // mapped last: on top
    ASSERT_TRUE(here.ready() && front.ready() && there.ready());
    // Sets up the case that matters: the window of desktop 1 is on top of the stack, so an order
    // taken from stacking alone would put it ahead of the one on screen.
    ASSERT_TRUE(desk.waitFor(
        [&] {
            auto stacking = desk.cardinals(desk.root(), "_NET_CLIENT_LIST_STACKING");
            return stacking && !stacking->empty() && stacking->back() == there.window();
        },
        3));
    // A desktop that starts now, as the program does, with these windows already there.
    X11ClientModel fresh(*conn, *clients);
    // The fixture's own desktop has been running since before these clients and may have seen them
    // focused, so a fresh model and desktop are needed to have no focus history.
    auto started = make(fresh);
    started->start();
    const auto order = ids(started->open({.allDesktops = true}).listing);
    const auto at = [&](xcb_window_t w) { return std::find(order.begin(), order.end(), w); };
    // Both positions are checked first, because a missing second window would sit at end() and
    // make the comparison below pass for nothing.
    ASSERT_NE(at(here.window()), order.end());
    ASSERT_NE(at(there.window()), order.end());
    EXPECT_LT(at(here.window()), at(there.window()));
}

TEST_F(X11WindowsTest, AWindowMovedToAnotherDesktopLeavesTheOpenList) {
    TestClient a(desk, {"--title", "옮길 창"});
    ASSERT_TRUE(a.ready());
    auto opened = windows->open({});
    ASSERT_TRUE(listed(opened.filter, a.window()));

    const int before = changes;
    // Asks for desktop 1. The 2 is the source indication of the window manager hints, a request
    // from a pager or a direct user action.
    message(a.window(), "_NET_WM_DESKTOP", 1, 2);
    // Both halves are needed: the list must have lost the window, and whoever shows it must have
    // been told through onChange.
    ASSERT_TRUE(until([&] { return changes > before && !listed(opened.filter, a.window()); }));
    Desktop::Filter all = opened.filter;
    // The same filter with all desktops finds the window again, so it was left out for its desktop
    // and not dropped from the model.
    all.allDesktops = true;
    EXPECT_TRUE(listed(all, a.window()));
}

TEST_F(X11WindowsTest, FiltersOnMinimisedOtherDesktopsTypesAndApplication) {
    TestClient normal(desk, {"--title", "보통"});
    TestClient minimised(desk, {"--title", "작게"});
    TestClient elsewhere(desk, {"--title", "저쪽", "--desktop", "1"});
    TestClient sticky(desk, {"--title", "모든 곳", "--desktop", "1"});
    TestClient dock(desk, {"--title", "독", "--type", "DOCK"});
    TestClient utility(desk, {"--title", "도구", "--type", "UTILITY"});
    ASSERT_TRUE(normal.ready() && minimised.ready() && elsewhere.ready() && sticky.ready() &&
                dock.ready() && utility.ready());
    // Minimised through the actions directly, so none of the desktop's hiding of whole
    // applications is involved.
    actions->minimize(minimised.window());
    // 0xFFFFFFFF means all desktops. The window starts on desktop 1, so it can appear in a list of
    // desktop 0 only through this value.
    message(sticky.window(), "_NET_WM_DESKTOP", 0xFFFFFFFF, 2);
    ASSERT_TRUE(desk.waitFor([&] { return minimisedOnServer(minimised.window()); }, 3));
    ASSERT_TRUE(desk.waitFor(
        [&] { return cardinal(sticky.window(), "_NET_WM_DESKTOP") == 0xFFFFFFFF; }, 3));

    struct Case {
        bool minimized, allDesktops;
        bool normal, minimised, elsewhere, sticky;
    };
    // Each row gives the two options asked for and then which windows must be listed. In the
    // second row, minimised windows are wanted but only from this desktop: normal, minimised and
    // sticky are in and elsewhere is out. The sticky window is in all four.
    const Case cases[] = {
        {false, false, true, false, false, true},
        {true, false, true, true, false, true},
        {false, true, true, false, true, true},
        {true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        auto opened = windows->open({.allDesktops = c.allDesktops, .minimized = c.minimized});
        SCOPED_TRACE(testing::Message() << "minimized " << c.minimized << " all " << c.allDesktops);
        const auto got = ids(opened.listing);
        EXPECT_EQ(has(got, normal.window()), c.normal);
        EXPECT_EQ(has(got, minimised.window()), c.minimised);
        EXPECT_EQ(has(got, elsewhere.window()), c.elsewhere);
        EXPECT_EQ(has(got, sticky.window()), c.sticky);
        // No option brings in a dock or a utility window; the type rules them out before the
        // filter has a say.
        EXPECT_FALSE(has(got, dock.window()));
        EXPECT_FALSE(has(got, utility.window()));
    }
    auto item = listed(kEverything, minimised.window());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->minimized);
    EXPECT_EQ(item->pid, minimised.pid());
    EXPECT_GE(item->size.width, 300);
    EXPECT_GE(item->size.height, 200);

    // One application's windows only, by its process.
    windows->focus(*listed(kEverything, normal.window()));
    // The application in front comes from the active window, so the server must show the new one
    // before the list for that application is opened.
    ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == normal.window(); }, 3));
    auto mine = windows->open({.frontAppOnly = true});
    EXPECT_EQ(mine.frontApp, normal.pid());
    EXPECT_EQ(mine.filter.onlyApp, normal.pid());
    // Compared as a whole list, so a window of any other client slipping in fails as well. Each
    // TestClient has its own process id, and this one has a single window.
    EXPECT_EQ(ids(mine.listing), std::vector<std::uint32_t>{normal.window()});
    EXPECT_TRUE(mine.listing.frontIsListed);
}

TEST_F(X11WindowsTest, WindowsAreListedByTheirTypeWhateverTheirSize) {
    // As a tiling window manager leaves them with many in one column.
    TestClient strip(desk, {"--title", "좁은 창", "--size", "600x54"});
    TestClient tiny(desk, {"--title", "작은 대화", "--type", "DIALOG", "--size", "40x30"});
    ASSERT_TRUE(strip.ready() && tiny.ready());
    struct Case {
        const char* type;
        bool listed;
    };
    const Case cases[] = {
        {"NORMAL", true},   {"UTILITY", false}, {"TOOLBAR", false},      {"DOCK", false},
        {"DESKTOP", false}, {"SPLASH", false},  {"NOTIFICATION", false},
    };
    std::vector<std::unique_ptr<TestClient>> typed;
    for (const Case& c : cases) {
        // Kept in the vector so that the windows of all types are still there when the one list
        // below is read.
        typed.push_back(std::make_unique<TestClient>(
            desk, std::vector<std::string>{"--title", c.type, "--type", c.type}));
        ASSERT_TRUE(typed.back()->ready()) << c.type;
    }
    const auto got = ids(windows->open({}).listing);
    EXPECT_TRUE(has(got, strip.window()));
    EXPECT_TRUE(has(got, tiny.window()));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(has(got, typed[i]->window()), cases[i].listed) << cases[i].type;

    // No type at all: a normal window, or a dialog while it is transient for another.
    const xcb_window_t w = strip.window(), parent = tiny.window();
    // The strip was started without a type, so this is the fallback for a window that is not
    // transient.
    EXPECT_EQ(model->find(w)->type, X11WindowType::normal);
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &parent);
    desk.sync();
    // The property was written on another connection, so the model may need several rounds before
    // it hears of it. The pointer from find is tested each time, as the window may not be in the
    // model.
    ASSERT_TRUE(until([&] {
        model->sync();
        return model->find(w) && model->find(w)->type == X11WindowType::dialog;
    }));
    EXPECT_TRUE(has(ids(windows->open({}).listing), w));
}

TEST_F(X11WindowsTest, AClearedActiveWindowDoesNotDisturbRecency) {
    TestClient a(desk, {"--title", "가"});
    TestClient b(desk, {"--title", "나"});
    ASSERT_TRUE(a.ready() && b.ready());
    windows->open({});
    windows->focus(*windows->window(a.window()));
    ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == a.window(); }, 3));
    // The window manager clears the active window between two focuses; here it stays cleared
    // while the list opens.
    const std::uint32_t none = 0;
    // The test writes the root property itself instead of asking the window manager, so the
    // program sees no active window while nothing else about the windows has changed.
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, desk.root(),
                        desk.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &none);
    desk.sync();
    auto opened = windows->open({});
    // An assertion and not an expectation, since the next lines index into the list.
    ASSERT_GE(opened.listing.windows.size(), 2u);
    // With no active window to go by, the last one focused keeps its place: it heads the list,
    // counts as the front window and gives the front application.
    EXPECT_EQ(opened.listing.windows[0].id, a.window());
    EXPECT_TRUE(opened.listing.frontIsListed);
    EXPECT_EQ(opened.frontApp, a.pid());

    // Activates the other window from outside, not through windows->focus, so its place at the
    // head of the list must come from reading the server.
    message(b.window(), "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME, 0);
    ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == b.window(); }, 3));
    opened = windows->open({});
    ASSERT_GE(opened.listing.windows.size(), 2u);
    EXPECT_EQ(opened.listing.windows[0].id, b.window());
    EXPECT_EQ(opened.listing.windows[1].id, a.window());
    // The cleared property reads as window 0, which must not enter the recency as if it had been
    // focused.
    EXPECT_FALSE(has(windows->recency().ids, 0));
    EXPECT_TRUE(until([&] { return !focused.empty() && focused.back() == b.window(); }));
}

TEST_F(X11WindowsTest, AWindowGoneBeforeItsReadingIsDropped) {
    TestClient a(desk, {"--title", "곧 사라짐"});
    ASSERT_TRUE(a.ready());
    windows->open({});
    ASSERT_TRUE(windows->window(a.window()));

    // A title change is on its way; the window goes before the model reads it.
    windows->model().beforeReads = [&] {
        // The hook runs between learning of the title change and reading the new title. The sync
        // makes the server finish the destruction first, so the read meets a window that no longer
        // exists.
        xcb_destroy_window(desk.xcb(), a.window());
        desk.sync();
    };
    setText(a.window(), "_NET_WM_NAME", "UTF8_STRING", "바뀐 제목");
    auto opened = windows->open({});
    // Taken off before the next open, which would otherwise destroy the same id a second time.
    windows->model().beforeReads = nullptr;
    EXPECT_FALSE(has(ids(opened.listing), a.window()));
    EXPECT_FALSE(windows->window(a.window()));

    // A window in the client list that is gone by the time it is read.
    const auto stacking = desk.cardinals(desk.root(), "_NET_CLIENT_LIST_STACKING");
    ASSERT_TRUE(stacking);
    // The destroyed window is put at the end of the stacking list, its top, so the program is told
    // of a window whose properties it can no longer read.
    auto withGone = *stacking;
    withGone.push_back(a.window());
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, desk.root(),
                        desk.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(withGone.size()), withGone.data());
    desk.sync();
    opened = windows->open({});
    EXPECT_FALSE(has(ids(opened.listing), a.window()));
    EXPECT_FALSE(windows->window(a.window()));
    // Puts the window manager's list back, since the root and its properties outlive this test.
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, desk.root(),
                        desk.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(stacking->size()), stacking->data());
    desk.sync();
}

TEST_F(X11WindowsTest, AListRightAfterShowDesktopSeesItShown) {
    TestClient a(desk, {"--title", "바탕 뒤"});
    ASSERT_TRUE(a.ready());
    windows->open({});
    // 1 shows the desktop and 0 ends it. The test leaves it shown, and TearDown ends it.
    message(desk.root(), "_NET_SHOWING_DESKTOP", 1);
    ASSERT_TRUE(desk.waitFor([&] { return showing(); }, 3));
    // No turn of the main queue in between: the list takes in what the server said.
    auto opened = windows->open({.aloneWhenShown = true});
    EXPECT_TRUE(opened.filter.onDesktop);
    // With the desktop shown no listed window is in front, so the first entry must not be treated
    // as the one the user is in.
    EXPECT_FALSE(opened.listing.frontIsListed);
    // Put away by show-desktop is not minimised.
    auto item = listed(opened.filter, a.window());
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->minimized);
    EXPECT_FALSE(windows->open({}).filter.onDesktop);  // only when the pick opens alone
}

TEST_F(X11WindowsTest, FocusIsOneRequestWithTheKeysTime) {
    TestClient a(desk, {"--title", "여기"});
    TestClient b(desk, {"--title", "저기", "--desktop", "1"});
    ASSERT_TRUE(a.ready() && b.ready());
    ActivationCounter counter(desk);
    windows->open({.allDesktops = true});
    keyTime = serverTime();
    // 0 is both the result of a timed-out reading and XCB_CURRENT_TIME, and with it the time check
    // below would prove nothing.
    ASSERT_NE(keyTime, 0u);

    windows->focus(*windows->window(a.window()));
    auto sent = counter.messages(*actionConn);
    ASSERT_TRUE(sent);
    // Exactly one message: the window is on the current desktop, so neither a switch of desktop
    // nor a second activation may go out.
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ((*sent)[0].type, desk.atom("_NET_ACTIVE_WINDOW"));
    EXPECT_EQ((*sent)[0].window, a.window());
    // Source indication 2, a direct user action, which window managers treat with less suspicion
    // than a request an application makes for itself.
    EXPECT_EQ((*sent)[0].data.data32[0], 2u);
    EXPECT_EQ((*sent)[0].data.data32[1], keyTime);
    EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == a.window(); }, 3));
    // The program's queue has not been turned since the focus, so it is focus itself that moved
    // the window to the front, without waiting for the server to confirm.
    EXPECT_EQ(windows->recency().ids.front(), a.window());
    // onFocus, by contrast, follows from the server's events, so the dispatch has to run before it
    // arrives.
    EXPECT_TRUE(until([&] { return !focused.empty() && focused.back() == a.window(); }));

    // On another desktop: that desktop first, then the window.
    keyTime = serverTime();
    windows->focus(*windows->window(b.window()));
    sent = counter.messages(*actionConn);
    ASSERT_TRUE(sent);
    // Two and not three: each reading holds the messages sent since the one before, so the first
    // activation is not counted again.
    ASSERT_EQ(sent->size(), 2u);
    EXPECT_EQ((*sent)[0].type, desk.atom("_NET_CURRENT_DESKTOP"));
    EXPECT_EQ((*sent)[0].data.data32[0], 1u);
    EXPECT_EQ((*sent)[1].type, desk.atom("_NET_ACTIVE_WINDOW"));
    EXPECT_EQ((*sent)[1].data.data32[1], keyTime);
    EXPECT_TRUE(desk.waitFor(
        [&] { return currentDesktop() == 1 && desk.activeWindow() == b.window(); }, 3));

    // A minimised window comes back.
    actions->minimize(b.window());
    ASSERT_TRUE(desk.waitFor([&] { return minimisedOnServer(b.window()); }, 3));
    windows->focus(*windows->window(b.window()));
    EXPECT_TRUE(desk.waitFor(
        [&] { return !minimisedOnServer(b.window()) && desk.activeWindow() == b.window(); }, 3));
}

TEST_F(X11WindowsTest, AWindowOnADesktopBeyondTheCountIsListedHereAndBroughtHere) {
    TestClient far(desk, {"--title", "먼 창", "--desktop", "1"});
    ASSERT_TRUE(far.ready());
    const std::uint32_t beyond = 7;  // of two
    // Written on the window directly, without asking the window manager. Only desktops 0 and 1
    // exist, so 7 names one that cannot be switched to.
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, far.window(),
                        desk.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &beyond);
    desk.sync();
    ASSERT_TRUE(until([&] {
        model->sync();
        const auto* c = model->find(far.window());
        return c && c->desktop == beyond;
    }));
    // No desktop on screen would ever show it under a plain comparison, so a number past the count
    // is taken as being here.
    EXPECT_TRUE(has(ids(windows->open({}).listing), far.window()));

    ActivationCounter counter(desk);
    windows->focus(*windows->window(far.window()));
    auto sent = counter.messages(*actionConn);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), 2u);
    // The window is moved to desktop 0, the current one, in place of a switch to desktop 7, and
    // the activation follows the move.
    EXPECT_EQ((*sent)[0].type, desk.atom("_NET_WM_DESKTOP"));
    EXPECT_EQ((*sent)[0].data.data32[0], 0u);
    EXPECT_EQ((*sent)[1].type, desk.atom("_NET_ACTIVE_WINDOW"));
    EXPECT_TRUE(desk.waitFor([&] { return desk.activeWindow() == far.window(); }, 3));
    // The user stays where they were; only the window has moved.
    EXPECT_EQ(currentDesktop(), 0u);
    EXPECT_EQ(cardinal(far.window(), "_NET_WM_DESKTOP"), 0u);
}

TEST_F(X11WindowsTest, AFocusTheActiveWindowDoesNotFollowLeavesTheFrontOfTheRecency) {
    // Its client says it is on this desktop; the window manager keeps it on the other,
    // and will not activate it from here.
    TestClient liar(desk, {"--title", "거짓말", "--desktop", "1"});
    TestClient a(desk, {"--title", "가"});
    TestClient b(desk, {"--title", "나"});
    ASSERT_TRUE(liar.ready() && a.ready() && b.ready());
    // The window manager focuses the newest of its own accord, a moment after listing it.
    ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == b.window(); }, 3));
    const std::uint32_t here = 0;
    // From here the model takes the window to be on desktop 0, so a focus of it will not ask for a
    // switch of desktop first, and the activation alone fails.
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, liar.window(),
                        desk.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &here);
    desk.sync();
    ASSERT_TRUE(until([&] {
        model->sync();
        const auto* c = model->find(liar.window());
        // Also waits for the other two windows, because the lines below dereference what
        // windows->window gives for them.
        return c && c->desktop == here && model->find(a.window()) && model->find(b.window());
    }));
    // Focusing one and then the other gives a known recency, b and then a, which the failed focus
    // is measured against.
    windows->focus(*windows->window(a.window()));
    ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == a.window(); }, 3));
    windows->focus(*windows->window(b.window()));
    ASSERT_TRUE(desk.waitFor([&] { return desk.activeWindow() == b.window(); }, 3));

    windows->focus(*windows->window(liar.window()));
    EXPECT_EQ(windows->recency().ids.front(), liar.window());  // for a tap that comes at once
    // Once the server shows it did not take, the window in front is the active one again
    // and a quick tap reaches the one before it.
    ASSERT_TRUE(until([&] { return windows->recency().ids.front() == b.window(); }, 3));
    // The window that could not be focused goes to the very back, not to the place it had before,
    // so the next quick switch does not pick it again.
    EXPECT_EQ(windows->recency().ids.back(), liar.window());
    EXPECT_EQ(desk.activeWindow(), b.window());
    // The list follows the repaired recency: b in front, then a, as if the failed focus had not
    // been tried.
    const auto order = ids(windows->open({}).listing);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], b.window());
    EXPECT_EQ(order[1], a.window());
}

TEST_F(X11WindowsTest, AFocusOfTheProgramsOwnWindowAsksForTheSettingsWindow) {
    // A window of this very process (the server tells whose it is).
    xcb_connection_t* c = desk.xcb();
    const xcb_window_t own = xcb_generate_id(c);
    // Created from the test process itself on desk's connection, and without a process id
    // property, so the owner must be learnt from the server.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, desk.root(), 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    setText(own, "_NET_WM_NAME", "UTF8_STRING", "설정");
    xcb_map_window(c, own);
    // The window manager has to manage the window first; until then it is in no client list and
    // the program cannot list it.
    ASSERT_TRUE(desk.waitFor([&] { return desk.inClientList(own); }, 3));
    int shown = 0;
    windows->showSettingsWindow = [&] { ++shown; };
    windows->open({});
    auto item = windows->window(own);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->pid, getpid());
    EXPECT_EQ(windows->appName(getpid()), "펜닉");
    ActivationCounter counter(desk);
    windows->focus(*item);
    // The callback runs within focus, so it can be checked with no waiting.
    EXPECT_EQ(shown, 1);
    // Nothing goes to the window manager for the program's own window; showing it is left to the
    // callback.
    EXPECT_EQ(counter.count(*actionConn, own), 0);
    // No TestClient owns this window, so it is destroyed by hand; otherwise TearDown would wait
    // its full bound for it to go.
    xcb_destroy_window(c, own);
    desk.sync();
}

// Every bell rung on the server, as a client that watches them reports it.
struct Bells {
    // Unmapped, so the window manager does not manage it and the watcher adds no window to the
    // lists under test.
    explicit Bells(TestDesktop& desk) : watcher(desk, {"--bells", "--title", "종", "--unmapped"}) {}
    // Waits for the next bell.
    bool rings(double bound = 3) { return watcher.waitLine("bell", bound).has_value(); }
    // The bells heard and not yet taken.
    int heard() {
        // The round trip with the watcher comes first, so bells already rung have been written out
        // before the lines are counted.
        watcher.command("sync");
        return static_cast<int>(std::count(watcher.lines().begin(), watcher.lines().end(), "bell"));
    }
    TestClient watcher;
};

TEST_F(X11WindowsTest, RefusedClosesRingTheBell) {
    Bells bells(desk);
    // The watcher's window stays unmapped, so its existence is what is checked here, where the
    // other clients are checked with ready().
    ASSERT_NE(bells.watcher.window(), XCB_NONE);
    TestClient fixed(desk, {"--title", "못 닫음"});
    TestClient stuck(desk, {"--title", "멈춤", "--ping"});
    TestClient fine(desk, {"--title", "닫힘", "--ping"});
    ASSERT_TRUE(fixed.ready() && stuck.ready() && fine.ready());
    windows->open({});

    // The window manager does not allow it (openbox allows closing every window: said here).
    const xcb_atom_t move = desk.atom("_NET_WM_ACTION_MOVE");
    // Replaces the allowed actions with moving alone. Closing is no longer among them, so the
    // close must be refused at once, with a bell and the window left in place.
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, fixed.window(),
                        desk.atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 32, 1, &move);
    desk.sync();
    windows->close(*windows->window(fixed.window()));
    EXPECT_TRUE(bells.rings());
    EXPECT_TRUE(desk.inClientList(fixed.window()));

    // A client that answers pings and stops answering: refused once the ping times out.
    const auto stuckItem = *windows->window(stuck.window());
    // The process is halted, so it cannot answer the ping, while its window stays on the server.
    stuck.stop();
    windows->close(stuckItem);
    // close returns with the ping still open; the refusal comes later from a timer, so the caller
    // is not held up by a hung client.
    EXPECT_EQ(windows->pingsOutstanding(), 1u);
    EXPECT_TRUE(
        until([&] { return windows->pingsOutstanding() == 0; }, X11Windows::kPingTimeout + 3));
    EXPECT_TRUE(bells.rings());
    // The client has to run again to be able to end with the test.
    stuck.resume();

    // One that answers and closes: no bell.
    EXPECT_EQ(bells.heard(), 0);
    windows->close(*windows->window(fine.window()));
    ASSERT_TRUE(fine.waitLine("closed", 3));
    // Waits for the ping to be settled as well as for the window to go. A ping still open could
    // time out later and ring a bell that the next checks would hear.
    EXPECT_TRUE(
        until([&] { return windows->pingsOutstanding() == 0 && !windows->window(fine.window()); }));
    // A window that is gone: refused, the only bell since.
    DesktopWindow gone;
    // Only the id is filled in, that of the window just closed, so the refusal rests on the model
    // no longer knowing it.
    gone.id = fine.window();
    windows->close(gone);
    EXPECT_TRUE(bells.rings());
    EXPECT_EQ(bells.heard(), 0);
}

TEST_F(X11WindowsTest, HideMinimisesEveryWindowOfTheApplication) {
    TestClient app(desk, {"--title", "하나"});
    TestClient other(desk, {"--title", "남"});
    ASSERT_TRUE(app.ready() && other.ready());
    // The second window belongs to the same process, which makes the two one application to the
    // program.
    ASSERT_TRUE(app.command("open 둘"));
    auto second = app.waitLine("opened 0x", 3);
    ASSERT_TRUE(second);
    // Skips the seven characters of "opened " and reads the rest in base 16, which accepts the 0x
    // prefix: "opened 0x1a" gives 26.
    const xcb_window_t two = static_cast<xcb_window_t>(std::stoul(second->substr(7), nullptr, 16));
    ASSERT_TRUE(desk.waitFor([&] { return desk.inClientList(two); }, 3));
    windows->open({});
    ASSERT_TRUE(windows->window(two));

    windows->hide(app.pid());
    // True straight after the request, before the window manager has minimised anything.
    EXPECT_TRUE(windows->isHidden(app.pid()));
    ASSERT_TRUE(
        desk.waitFor([&] { return minimisedOnServer(app.window()) && minimisedOnServer(two); }, 3));
    EXPECT_FALSE(minimisedOnServer(other.window()));
    // Now the model itself has to see both windows minimised, so the next check shows that the
    // hidden state survives the arrival of the real one.
    ASSERT_TRUE(until([&] {
        auto w = windows->window(two);
        return w && w->minimized && windows->window(app.window())->minimized;
    }));
    EXPECT_TRUE(windows->isHidden(app.pid()));
    EXPECT_FALSE(windows->isHidden(other.pid()));

    // One window brought back by other means: the application is no longer hidden.
    message(two, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME, 0);
    // The server's state is waited for first, then the program's: hearing that one window is back
    // is what must end the hidden state.
    ASSERT_TRUE(desk.waitFor([&] { return !minimisedOnServer(two); }, 3));
    EXPECT_TRUE(until([&] { return !windows->isHidden(app.pid()); }));

    // Focusing a window of a hidden application brings all of its windows back, the focused
    // one in front.
    windows->hide(app.pid());
    // Both windows must be minimised in the model before the focus, or it would not start from an
    // application that is wholly hidden.
    ASSERT_TRUE(until([&] {
        return windows->window(two)->minimized && windows->window(app.window())->minimized;
    }));
    windows->focus(*windows->window(two));
    // As with hide, the answer changes within the call; the windows come back afterwards.
    EXPECT_FALSE(windows->isHidden(app.pid()));
    EXPECT_TRUE(desk.waitFor(
        [&] {
            // All three in one condition, because bringing the first window back must not leave it
            // active in front of the one focused.
            return !minimisedOnServer(app.window()) && !minimisedOnServer(two) &&
                   desk.activeWindow() == two;
        },
        3));
}

TEST_F(X11WindowsTest, OpenAloneBringsOneWindowBackFromTheShownDesktop) {
    TestClient picked(desk, {"--title", "고른 창"});
    TestClient other(desk, {"--title", "다른 앱"});
    // Sits on the other desktop and must come through untouched, neither hidden nor minimised.
    TestClient away(desk, {"--title", "저쪽 창", "--desktop", "1"});
    ASSERT_TRUE(picked.ready() && other.ready() && away.ready());
    ASSERT_TRUE(picked.command("open 같은 앱의 창"));
    auto line = picked.waitLine("opened 0x", 3);
    ASSERT_TRUE(line);
    // Skips the seven characters before the number, as in the hide test.
    const xcb_window_t sibling =
        static_cast<xcb_window_t>(std::stoul(line->substr(7), nullptr, 16));
    ASSERT_TRUE(desk.waitFor([&] { return desk.inClientList(sibling); }, 3));

    message(desk.root(), "_NET_SHOWING_DESKTOP", 1);
    ASSERT_TRUE(desk.waitFor([&] { return showing(); }, 3));
    auto opened = windows->open({.aloneWhenShown = true});
    // openAlone starts from a shown desktop, so the filter must say so before a window is picked
    // from it.
    ASSERT_TRUE(opened.filter.onDesktop);
    windows->openAlone(*listed(opened.filter, picked.window()));

    // Two lines mark the end of the work, one for the windows put away and one for the end of
    // show-desktop. They arrive as the queue turns, so the dispatch is pumped until both are
    // there.
    ASSERT_TRUE(until([&] { return log.texts().size() == 2; }, 3));
    ASSERT_TRUE(
        desk.waitFor([&] { return !showing() && desk.activeWindow() == picked.window(); }, 3));
    // The other application is hidden as a whole, but the picked window's own cannot be, so its
    // second window is minimised by itself. That is the "hid 1 minimized 1" expected in the log.
    EXPECT_TRUE(minimisedOnServer(other.window()));
    EXPECT_TRUE(minimisedOnServer(sibling));
    EXPECT_FALSE(minimisedOnServer(picked.window()));
    EXPECT_FALSE(minimisedOnServer(away.window()));
    // Minimising a sibling must not make the picked application count as hidden, or a later focus
    // would bring every window of it back.
    EXPECT_TRUE(until([&] { return !windows->isHidden(picked.pid()); }));
    EXPECT_TRUE(windows->isHidden(other.pid()));

    const auto texts = log.texts();
    // The window id and the two counts are exact; only the time taken may vary.
    const std::regex alone("alone " + std::to_string(picked.window()) +
                           ": hid 1 minimized 1 in [0-9]+ms");
    const std::regex ended("show desktop ended=true in [0-9]+ms");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(std::regex_match(texts[0], alone)) << texts[0];
    EXPECT_TRUE(std::regex_match(texts[1], ended)) << texts[1];
    for (const auto& l : log.lines()) {
        EXPECT_EQ(l.subsystem, kSubsystem);
        EXPECT_EQ(l.category, "app");
        EXPECT_EQ(l.level, LogLevel::defaultLevel);
    }
}

TEST_F(X11WindowsTest, IconsAndNamesOfApplications) {
    TestClient good(desk, {"--title", "아이콘", "--icon", "32x32", "--class", "Memo"});
    // The header says 64 by 64, which takes 4096 pixels, while 100 are given.
    TestClient liar(desk, {"--title", "거짓", "--icon", "64x64:100", "--class", "Liar"});
    ASSERT_TRUE(good.ready() && liar.ready());
    windows->open({});
    auto icon = windows->appIcon(good.pid());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    // A header that claims more pixels than the property holds is not read past its end.
    // The window manager may put an icon of its own in its place; never the claimed one.
    auto bad = windows->appIcon(liar.pid());
    // Passes when there is no icon or one of another width, since either means the false header
    // was not believed.
    EXPECT_FALSE(bad && bad->width == 64);
    // The entries folder is empty of entries here, so the name falls back to the window's class.
    EXPECT_EQ(windows->appName(good.pid()), "Memo");
}

TEST_F(X11WindowsTest, AnApplicationIsKnownByEveryNameItHas) {
    // An array and not a literal pointer, because mkdtemp writes the final name over the X's.
    char folder[] = "/tmp/pennik-entries-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string file = std::string(folder) + "/org.example.Term.desktop";
    // The stream is a temporary that closes at the end of this statement, so the entry is complete
    // on disk before DesktopEntries is given the folder.
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Terminal\nName[ko]=터미널\n"
                           "GenericName=Terminal Emulator\nGenericName[ko]=터미널 에뮬레이터\n"
                           "StartupWMClass=PennikTerm\nExec=pennik-term %U\n";
    DesktopEntries found{{folder}};
    // Built apart from the fixture's desktop, whose entries are empty, but over the same model, so
    // it sees the windows once open() has read them.
    X11AppFacts facts(*model, found, getpid(), "펜닉");
    TestClient term(desk, {"--title", "bash", "--class", "PennikTerm"});
    TestClient orphan(desk, {"--title", "no entry", "--class", "Orphan"});
    ASSERT_TRUE(term.ready() && orphan.ready());
    windows->open({});

    EXPECT_EQ(facts.name(term.pid()), "터미널");
    // The order is checked too: the localised name, the plain one, the localised generic name, the
    // plain generic one, then the window class and last the executable. The first is the name
    // shown.
    EXPECT_EQ(facts.names(term.pid()),
              (std::vector<std::string>{"터미널", "Terminal", "터미널 에뮬레이터",
                                        "Terminal Emulator", "PennikTerm", "pennik_testclient"}));
    // Without an entry: its class (the tile's name) and its executable.
    EXPECT_EQ(facts.name(orphan.pid()), "Orphan");
    EXPECT_EQ(facts.names(orphan.pid()), (std::vector<std::string>{"Orphan", "pennik_testclient"}));
    // The program's own process goes by the given name alone, with neither class nor executable
    // added.
    EXPECT_EQ(facts.names(getpid()), std::vector<std::string>{"펜닉"});
    std::filesystem::remove_all(folder);
}

TEST_F(X11WindowsTest, AWindowsIconIsReadAtTheSizeTheScreensPixelRatioDraws) {
    TestClient c(desk, {"--title", "크기", "--class", "Sizes"});
    ASSERT_TRUE(c.ready());
    // Three sizes, as applications offer them.
    std::vector<std::uint32_t> icon;
    // Each image is its width, its height and then one value per pixel, laid end to end. The 48
    // image takes 2 + 2304 = 2306 values, and all three together 37126.
    for (std::uint32_t side : {48u, 96u, 160u}) {
        icon.push_back(side);
        icon.push_back(side);
        icon.insert(icon.end(), static_cast<std::size_t>(side) * side, 0xFF3366CCu);
    }
    xcb_change_property(desk.xcb(), XCB_PROP_MODE_REPLACE, c.window(), desk.atom("_NET_WM_ICON"),
                        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(icon.size()),
                        icon.data());
    desk.sync();
    // A tile draws an icon at 72 points at most: the smallest image at least that many pixels,
    // else the largest.
    for (const auto& [ratio, side] :
         std::vector<std::pair<double, int>>{{1, 96}, {2, 160}, {3, 160}}) {
        // At ratio 1 the tile needs 72 pixels, so 96 is the smallest that will do. At 2 it needs
        // 144, which gives 160. At 3 it needs 216, more than any image has, so the largest, 160,
        // is used.
        SCOPED_TRACE(ratio);
        // A new model and desktop for each ratio, so the icon is chosen afresh and not carried
        // over from the ratio before.
        X11ClientModel fresh(*conn, *clients);
        auto desktop = make(fresh, ratio);
        desktop->start();
        desktop->open({});
        const auto got = desktop->appIcon(c.pid());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->width, side);
    }
}

TEST_F(X11WindowsTest, AGoneWindowLeavesTheThumbnailsAndTheRecency) {
    TestClient a(desk, {"--title", "그림"});
    ASSERT_TRUE(a.ready());
    windows->open({});
    // Put in by hand, so the check below is about the desktop clearing the shared cache and needs
    // no real capture.
    images.put(a.window(), Image::filled(4, 4, 0xFF000000));
    ASSERT_TRUE(has(windows->recency().ids, a.window()));
    const auto reportsBefore = windows->reports();
    TestClient b(desk, {"--title", "새 창"});
    ASSERT_TRUE(b.ready());
    windows->open({});
    // An arrival is the number of the report that first held the window, so b's lies after the
    // count noted before it was made and no later than the count now.
    EXPECT_GT(windows->arrival(b.window()), reportsBefore);
    EXPECT_LE(windows->arrival(b.window()), windows->reports());

    ASSERT_TRUE(a.command("close"));
    EXPECT_TRUE(until([&] { return !images.contains(a.window()); }));
    // Checked without another wait, so the recency must have let go of the window by the time its
    // thumbnail is gone.
    EXPECT_FALSE(has(windows->recency().ids, a.window()));
}

}  // namespace
}  // namespace pennik::x11test
