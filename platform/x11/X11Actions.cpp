#include "platform/x11/X11Actions.h"

#include <algorithm>

namespace pennik {

namespace {

constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kIconicState = 3;

std::optional<std::uint32_t> cardinalOf(const xcb_get_property_reply_t* r) {
    return r ? X11Properties::cardinal(r->format, X11Clients::valueOf(r)) : std::nullopt;
}

}  // namespace

X11Actions::X11Actions(X11Clients& clients, X11Connection* own)
    : conn_(own ? *own : clients.connection()) {}

void X11Actions::message(xcb_window_t window, X11Atom type, std::uint32_t d0, std::uint32_t d1,
                         std::uint32_t d2) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = conn_.atom(type);
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    xcb_send_event(conn_.xcb(), 0, conn_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    conn_.flush();
}

void X11Actions::forgetActivation() {
    std::lock_guard lock(mutex_);
    lastWindow_ = XCB_NONE;
}

bool X11Actions::inFlight(xcb_window_t window) const {
    std::lock_guard lock(mutex_);
    return window != XCB_NONE && lastWindow_ == window &&
           X11Connection::now() - lastAt_ < kInFlight;
}

bool X11Actions::activate(xcb_window_t window) {
    if (window == XCB_NONE) return false;
    // Focusing one window asks for it several ways (the front process,
    // main, raise): the window manager hears it once.
    if (inFlight(window)) return true;
    // Only what the request needs, in one round: that the window is there,
    // its desktop, and the root's. The window's full reading stays with the
    // rescans on the main connection.
    xcb_connection_t* c = conn_.xcb();
    const xcb_window_t root = conn_.root();
    auto get = [&](xcb_window_t w, X11Atom a, std::uint32_t length) {
        return xcb_get_property(c, 0, w, conn_.atom(a), XCB_GET_PROPERTY_TYPE_ANY, 0, length);
    };
    auto attributes = xcb_get_window_attributes(c, window);
    auto desktop = get(window, X11Atom::_NET_WM_DESKTOP, 1);
    auto state = get(window, X11Atom::_NET_WM_STATE, 64);
    auto current = get(root, X11Atom::_NET_CURRENT_DESKTOP, 1);
    auto count = get(root, X11Atom::_NET_NUMBER_OF_DESKTOPS, 1);
    auto active = get(root, X11Atom::_NET_ACTIVE_WINDOW, 1);
    const double deadline = X11Connection::now() + X11Connection::kReplyTimeout;
    auto ra = conn_.reply(xcb_get_window_attributes_reply, attributes, deadline);
    auto rd = conn_.reply(xcb_get_property_reply, desktop, deadline);
    auto rs = conn_.reply(xcb_get_property_reply, state, deadline);
    auto rc = conn_.reply(xcb_get_property_reply, current, deadline);
    auto rn = conn_.reply(xcb_get_property_reply, count, deadline);
    auto rac = conn_.reply(xcb_get_property_reply, active, deadline);
    if (!ra) return false;  // gone (or the server did not answer)

    X11Client client;
    client.window = window;
    client.desktop = cardinalOf(rd.get());
    for (std::uint32_t a :
         X11Properties::cardinals(rs ? rs->format : 0, X11Clients::valueOf(rs.get()), 64))
        if (a != XCB_ATOM_NONE && a == conn_.atom(X11Atom::_NET_WM_STATE_STICKY))
            client.sticky = true;
    const std::uint32_t desktops = std::max<std::uint32_t>(1, cardinalOf(rn.get()).value_or(1));
    if (rc && client.desktop && !X11Clients::onDesktop(client, cardinalOf(rc.get()).value_or(0)) &&
        *client.desktop < desktops)
        switchDesktop(*client.desktop);
    message(window, X11Atom::_NET_ACTIVE_WINDOW, kSourcePager, XCB_CURRENT_TIME,
            cardinalOf(rac.get()).value_or(0));
    std::lock_guard lock(mutex_);
    lastWindow_ = window;
    lastAt_ = X11Connection::now();
    return true;
}

void X11Actions::requestFocus(xcb_window_t window, std::uint32_t time, xcb_window_t current) {
    message(window, X11Atom::_NET_ACTIVE_WINDOW, kSourcePager, time, current);
    std::lock_guard lock(mutex_);
    lastWindow_ = window;
    lastAt_ = X11Connection::now();
}

void X11Actions::minimize(xcb_window_t window) {
    forgetActivation();
    message(window, X11Atom::WM_CHANGE_STATE, kIconicState);
}

void X11Actions::restore(xcb_window_t window) {
    forgetActivation();
    xcb_map_window(conn_.xcb(), window);
    conn_.flush();
}

void X11Actions::close(xcb_window_t window, std::uint32_t time) {
    forgetActivation();
    message(window, X11Atom::_NET_CLOSE_WINDOW, time, kSourcePager);
}

void X11Actions::switchDesktop(std::uint32_t desktop, std::uint32_t time) {
    forgetActivation();
    message(conn_.root(), X11Atom::_NET_CURRENT_DESKTOP, desktop, time);
}

void X11Actions::moveToDesktop(xcb_window_t window, std::uint32_t desktop) {
    forgetActivation();
    message(window, X11Atom::_NET_WM_DESKTOP, desktop, kSourcePager);
}

bool X11Actions::activateDirectly(xcb_window_t window) {
    forgetActivation();
    xcb_connection_t* c = conn_.xcb();
    // Without a manager a map takes effect at once, so the window is viewable for the focus.
    xcb_map_window(c, window);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The current time: the key's may be older than the focus the last manager set.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    auto focus = conn_.reply(xcb_get_input_focus_reply, xcb_get_input_focus(c));
    if (!focus || focus->focus != window) return false;
    // No manager keeps it now: the next one to start reads it, and focuses the same window
    // instead of the one the last manager named.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, conn_.root(),
                        conn_.atom(X11Atom::_NET_ACTIVE_WINDOW), XCB_ATOM_WINDOW, 32, 1, &window);
    conn_.flush();
    return true;
}

void X11Actions::showDesktop(bool show) {
    forgetActivation();
    message(conn_.root(), X11Atom::_NET_SHOWING_DESKTOP, show ? 1 : 0);
}

}  // namespace pennik
