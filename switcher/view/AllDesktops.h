#pragma once

class QWidget;

namespace pennik {

// Puts a top-level window on every desktop before it maps, where the window system has
// desktops of its own: on X11 (Qt's "xcb" platform) the window's _NET_WM_DESKTOP becomes
// 0xFFFFFFFF and its _NET_WM_STATE gains _NET_WM_STATE_STICKY. Elsewhere (offscreen, other
// platforms) it does nothing. Call it before every show: a window manager may drop both
// properties when the window is withdrawn. (The switcher's panel also bypasses the window
// manager, so no manager can take the mark off it while it is shown.) Main thread only.
struct AllDesktops {
    static void mark(QWidget& window);
};

}  // namespace pennik
