#pragma once

#include <cstdint>
#include <optional>

#include "platform/x11/X11Clients.h"

namespace pennik {

// The requests this program makes of the window manager, as EWMH and ICCCM
// client messages to the root window. Each only sends: whether it worked
// shows in the properties the window manager changes afterwards.
class X11Actions {
  public:
    explicit X11Actions(X11Clients& clients);

    // Bring a window forward with the focus: to its desktop first (the
    // window manager does not follow a window to another desktop by itself),
    // then _NET_ACTIVE_WINDOW as a pager would (source 2). This also restores
    // a minimised window. False when the window is gone.
    bool activate(xcb_window_t window);
    // The same for a window just read: a caller that has read it spares the
    // second reading, a round trip before the request.
    void activate(const X11Client& client);
    // Minimise (WM_CHANGE_STATE to IconicState).
    void minimize(xcb_window_t window);
    // Ask the window to close (_NET_CLOSE_WINDOW); the client may refuse.
    void close(xcb_window_t window);
    void switchDesktop(std::uint32_t desktop);
    // _NET_SHOWING_DESKTOP, addressed to the root window (some window
    // managers ignore the message with no window).
    void showDesktop(bool show);

  private:
    void message(xcb_window_t window, X11Atom type, std::uint32_t d0, std::uint32_t d1 = 0,
                 std::uint32_t d2 = 0);

    X11Clients& clients_;
};

}  // namespace pennik
