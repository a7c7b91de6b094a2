/*
 * Makes a Qt window show on all virtual desktops of an X11 session by writing its desktop number
 * and its sticky state as window properties. The work goes over the connection ToolkitX11 hands
 * out, with atoms looked up once and then cached. Without a connection, or with an atom missing,
 * no property is written.
 */
#include "switcher/view/AllDesktops.h"

#include "switcher/view/ToolkitX11.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pennik {

namespace {

struct Atoms {
    xcb_atom_t desktop = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t sticky = XCB_ATOM_NONE;
};

// Interned once per connection: the application keeps one for its whole run.
const Atoms& atoms(xcb_connection_t* c) {
    // Atom numbers belong to one X server, so another connection has them looked up anew. Nothing
    // locks these statics: call from one thread.
    static xcb_connection_t* for_ = nullptr;
    static Atoms known;
    if (for_ == c) return known;
    constexpr std::array<const char*, 3> names{"_NET_WM_DESKTOP", "_NET_WM_STATE",
                                               "_NET_WM_STATE_STICKY"};
    // Requests all go out before the first reply is awaited, so three names cost one round trip,
    // not three.
    std::array<xcb_intern_atom_cookie_t, 3> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, 3> got{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookies[i], nullptr), &std::free);
        got[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    known = Atoms{got[0], got[1], got[2]};
    for_ = c;
    return known;
}

bool hasAtom(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t value) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    // A property not set yet comes back with type None and format 0, which counts as not holding
    // the atom.
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (values[i] == value) return true;
    return false;
}

}  // namespace

// Can be repeated: the desktop is replaced, and the sticky atom is added only when absent.
void AllDesktops::mark(QWidget& window) {
    xcb_connection_t* c = ToolkitX11::connection();
    if (!c) return;
    const auto id = static_cast<xcb_window_t>(window.winId());  // made now, still unmapped
    const Atoms& a = atoms(c);
    if (a.desktop == XCB_ATOM_NONE || a.state == XCB_ATOM_NONE || a.sticky == XCB_ATOM_NONE) return;
    // The window manager specification's value for "on all desktops".
    const std::uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
    // Appended to what is there: Qt merges its own states (above, stays on top) into the
    // property when it maps the window.
    if (!hasAtom(c, id, a.state, a.sticky))
        xcb_change_property(c, XCB_PROP_MODE_APPEND, id, a.state, XCB_ATOM_ATOM, 32, 1, &a.sticky);
    // xcb buffers requests; without this they could sit unsent.
    xcb_flush(c);
}

}  // namespace pennik
