/*
 * Builds a throwaway X session around one real window manager, then asks the server, as an
 * ordinary client, what that window manager has done. start() first points this process's
 * environment at a temporary home, then brings up the server, the bus, the optional service and
 * the window manager, each needing the ones before it. The queries share one connection and the
 * root window, and waitFor() repeats them until a condition holds or time runs out. The destructor
 * ends it all, also for a session that failed halfway.
 */
#include "tests/x11/wm/WmSession.h"

#include "tests/x11/fixture/ServerWait.h"

#include "tests/x11/fixture/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/x11/wm/ToolRunner.h"

namespace pennik::x11test {

namespace {

// Returning this from start() also destroys the half-built session there, so whatever was already
// running is ended. why may be null.
std::unique_ptr<WmSession> fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return nullptr;
}

}  // namespace

// The environment and the signal setting belong to the whole process and are not put back, so
// sessions must follow one another: a second start() would redirect HOME and DISPLAY under the
// first.
std::unique_ptr<WmSession> WmSession::start(const Spec& spec, std::string* why) {
    // Writing to a pipe or socket whose other end has died then returns an error instead of ending
    // the test process.
    signal(SIGPIPE, SIG_IGN);
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<WmSession> s(new WmSession);
    char tmpl[] = "/tmp/pennik-wm-XXXXXX";
    if (!mkdtemp(tmpl)) return fail(why, "no temporary folder");
    s->folder_ = tmpl;
    s->home_ = s->folder_ + "/home";
    const std::string run = s->folder_ + "/run";
    std::filesystem::create_directories(s->home_ + "/.config");
    std::filesystem::create_directories(run);
    // A runtime directory has to be accessible to its owner alone, whatever the umask left.
    chmod(run.c_str(), 0700);
    // The session's settings live here, never in the user's who runs the tests.
    setenv("HOME", s->home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (s->home_ + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (s->home_ + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (s->home_ + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // Otherwise the window manager could join the session manager of the desktop the tests are run
    // from.
    unsetenv("SESSION_MANAGER");
    // Comes after the defaults, so a spec can replace them, but before DISPLAY is set, so it
    // cannot point the session at another server.
    for (const auto& [name, value] : spec.env) setenv(name.c_str(), value.c_str(), 1);

    std::string reason;
    auto xvfb = Xvfb::start("1920x1080x24", &reason);
    if (!xvfb) return fail(why, reason);
    s->xvfb_ = std::move(xvfb->server);
    setenv("DISPLAY", xvfb->display.c_str(), 1);
    // A null name means the DISPLAY set just above. xcb_connect() never returns null: failure
    // shows in the connection's error state, and even a failed connection must be disconnected,
    // which the destructor does.
    s->c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(s->c_)) return fail(why, "cannot connect to Xvfb");
    s->root_ = xcb_setup_roots_iterator(xcb_get_setup(s->c_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Window managers publish their state as root properties, so each change sends an event that
    // wakes waitFor().
    xcb_change_window_attributes(s->c_, s->root_, XCB_CW_EVENT_MASK, &mask);
    // A client announces its XInput version before using XInput 2 requests, as canGrabXi2() does.
    // The reply is only waited for and freed.
    std::free(
        xcb_input_xi_query_version_reply(s->c_, xcb_input_xi_query_version(s->c_, 2, 2), nullptr));

    std::string busWhy;
    s->bus_ = SessionBus::start(&busWhy);
    if (!s->bus_) return fail(why, "no session bus: " + busWhy);
    s->bus_->use();

    if (!spec.service.empty()) {
        s->service_ =
            std::make_unique<ChildProcess>(spec.service, ChildProcess::Options{.quiet = true});
        if (!s->service_->started()) return fail(why, spec.service[0] + " did not start");
        // A started process may not be answering yet, so the bus is asked who owns the name. A
        // gdbus call that fails prints no "true" and counts as not yet.
        auto owned = [&] {
            const auto r = runTool({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                    "--object-path", "/org/freedesktop/DBus", "--method",
                                    "org.freedesktop.DBus.NameHasOwner", spec.busName});
            return r.out.find("true") != std::string::npos;
        };
        if (!s->waitFor(owned, 20)) return fail(why, spec.service[0] + " took no bus name");
    }

    // Setting PENNIK_DEBUG_WM to any value, even an empty one, turns quiet off.
    s->wm_ = std::make_unique<ChildProcess>(
        spec.windowManager,
        ChildProcess::Options{.quiet = std::getenv("PENNIK_DEBUG_WM") == nullptr});
    if (!s->wm_->started()) return fail(why, spec.windowManager[0] + " did not start");
    // The exact name shows that the expected window manager has taken the screen, not merely that
    // its process runs.
    if (!s->waitFor([&] { return s->windowManagerName() == spec.netWmName; }, 30))
        return fail(why, spec.windowManager[0] + " did not take the screen as " + spec.netWmName +
                             " (it says \"" + s->windowManagerName() + "\")");
    return s;
}

// Clients go before what they depend on: the window manager before its service and bus, the server
// last. The folder is removed after them, and the error code keeps a failed removal from throwing
// out of a destructor.
WmSession::~WmSession() {
    if (c_) xcb_disconnect(c_);
    wm_.reset();
    service_.reset();
    bus_.reset();
    xvfb_.reset();
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

bool WmSession::waitFor(const std::function<bool()>& condition, double bound) {
    return waitOnServer(c_, condition, bound, 10);
}

// The probe's grab is let go in the same batch of requests: held across a round trip,
// it could be what makes a window manager's own grab fail while it is taking the chord.
bool WmSession::canGrab(std::uint8_t keycode, std::uint16_t mods) {
    const auto cookie =
        xcb_grab_key_checked(c_, 0, root_, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Ungrabbing a grab this client does not have changes nothing.
    xcb_ungrab_key(c_, keycode, root_, mods);
    // Waits for the server's verdict on the grab, with the ungrab already queued behind it. Any
    // error, such as BadAccess when another client holds the chord, means no.
    xcb_generic_error_t* e = xcb_request_check(c_, cookie);
    std::free(e);
    return e == nullptr;
}

bool WmSession::canGrabXi2(std::uint8_t keycode, std::uint16_t mods) {
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
    const std::uint32_t modifiers[] = {mods};
    const auto cookie = xcb_input_xi_passive_grab_device(
        c_, XCB_CURRENT_TIME, root_, XCB_NONE, keycode, XCB_INPUT_DEVICE_ALL_MASTER, 1, 1,
        XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0,
        &mask, modifiers);
    xcb_input_xi_passive_ungrab_device(c_, root_, keycode, XCB_INPUT_DEVICE_ALL_MASTER, 1,
                                       XCB_INPUT_GRAB_TYPE_KEYCODE, modifiers);
    // The reply lists the modifier combinations that could not be grabbed.
    auto r = xcb_input_xi_passive_grab_device_reply(c_, cookie, nullptr);
    // A refused chord is listed in the reply rather than raised as an error. One combination was
    // asked for, so the count is 0 when granted and 1 when refused; no reply at all also counts as
    // refused.
    const bool granted = r && r->num_modifiers == 0;
    std::free(r);
    return granted;
}

// Creates the atom if nobody has used the name yet, so XCB_ATOM_NONE means the request itself
// failed.
xcb_atom_t WmSession::atom(const char* name) {
    auto r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// Accepts any property type, so window and atom lists read the same way as numbers. A missing
// property, one not in 32-bit units and an empty one all give an empty list.
std::vector<std::uint32_t> WmSession::cardinals(xcb_window_t window, const char* property) {
    // The length is counted in 4-byte units, so at most 65536 values are read.
    auto r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr);
    std::vector<std::uint32_t> out;
    if (r && r->format == 32) {
        auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(r));
        // The value length is in bytes: 12 bytes are 3 values. They are copied because v points
        // into the reply freed below.
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

xcb_window_t WmSession::activeWindow() {
    auto v = cardinals(root_, "_NET_ACTIVE_WINDOW");
    return v.empty() ? XCB_NONE : v[0];
}

// Takes two steps: the root names a check window, and that window carries the name. The result is
// empty until both are set, or if the check window has since gone.
std::string WmSession::windowManagerName() {
    auto check = cardinals(root_, "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || check[0] == XCB_NONE) return {};
    auto r = xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 0, check[0], atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    std::string out;
    if (r && r->format == 8)
        out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return out;
}

xcb_window_t WmSession::openWindow() {
    const xcb_window_t w = xcb_generate_id(c_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    xcb_icccm_wm_hints_t hints{};
    // Tells the window manager that this window wants it to set the keyboard focus.
    xcb_icccm_wm_hints_set_input(&hints, 1);
    xcb_icccm_set_wm_hints(c_, w, &hints);
    xcb_map_window(c_, w);
    xcb_flush(c_);
    // Mapping is only a request while a window manager runs; being in its client list shows that
    // it has taken the window on.
    auto listed = [&] {
        auto list = clientList();
        return std::find(list.begin(), list.end(), w) != list.end();
    };
    return waitFor(listed, 10) ? w : xcb_window_t{XCB_NONE};
}

}  // namespace pennik::x11test
