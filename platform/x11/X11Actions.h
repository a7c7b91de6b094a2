#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/x11/X11Clients.h"

namespace pennik {

// The requests this program makes of the window manager, as EWMH and ICCCM
// client messages to the root window. Each only sends: whether it worked
// shows in the properties the window manager changes afterwards.
//
// They go on a connection of their own when given one: the main connection
// carries the rescans' thousands of reads, and a switch must not wait in
// line behind them (the server takes requests of one connection in order).
class X11Actions {
  public:
    // `own`: the connection for the requests; null means the clients' one.
    explicit X11Actions(X11Clients& clients, X11Connection* own = nullptr);

    // How long an activation counts as on its way: a second request for the
    // same window within it is the same request, and is not sent again.
    static constexpr double kInFlight = 0.05;

    // Bring a window forward with the focus: to its desktop first (the
    // window manager does not follow a window to another desktop by itself),
    // then _NET_ACTIVE_WINDOW as a pager would (source 2). This also restores
    // a minimised window. False when the window is gone. One round trip on
    // the action connection, none when this window's activation is on its
    // way already.
    bool activate(xcb_window_t window);
    // Whether an activation of this window is on its way (see kInFlight).
    bool inFlight(xcb_window_t window) const;
    // The same without a read, from what the caller knows: _NET_ACTIVE_WINDOW
    // (source 2) with the time of the user's action that asked for it and the
    // window active now. Sent at once; on its way from then on.
    void requestFocus(xcb_window_t window, std::uint32_t time, xcb_window_t current);
    // Minimise (WM_CHANGE_STATE to IconicState).
    void minimize(xcb_window_t window);
    // Back from minimised without the focus (the window manager maps it again).
    void restore(xcb_window_t window);
    // Ask the window to close (_NET_CLOSE_WINDOW); the client may refuse.
    void close(xcb_window_t window, std::uint32_t time = XCB_CURRENT_TIME);
    void switchDesktop(std::uint32_t desktop, std::uint32_t time = XCB_CURRENT_TIME);
    // Move a window to a desktop (_NET_WM_DESKTOP, source 2).
    void moveToDesktop(xcb_window_t window, std::uint32_t desktop);
    // With no window manager to ask: map, raise and focus the window ourselves, and name it
    // in _NET_ACTIVE_WINDOW for the next manager. Whether the server's input focus is on it
    // afterwards (one round trip).
    bool activateDirectly(xcb_window_t window);
    // _NET_SHOWING_DESKTOP, addressed to the root window (some window
    // managers ignore the message with no window).
    void showDesktop(bool show);

    // The connection the requests go on.
    X11Connection& connection() const { return conn_; }

  private:
    void message(xcb_window_t window, X11Atom type, std::uint32_t d0, std::uint32_t d1 = 0,
                 std::uint32_t d2 = 0);
    // Any other request ends what an activation on its way stands for.
    void forgetActivation();

    X11Connection& conn_;
    mutable std::mutex mutex_;  // guards what follows
    xcb_window_t lastWindow_ = XCB_NONE;
    double lastAt_ = 0;
};

}  // namespace pennik
