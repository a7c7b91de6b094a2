#pragma once

class QWidget;

namespace pennik {

// Puts a top-level window on every desktop before it maps, where the window system has
// desktops of its own: on X11 (Qt's "xcb" platform) the window's _NET_WM_DESKTOP becomes
// 0xFFFFFFFF and its _NET_WM_STATE gains _NET_WM_STATE_STICKY. Elsewhere (offscreen, other
// platforms) it does nothing. Call it before every show: a window manager may drop both
// properties when the window is withdrawn. Main thread only.
struct AllDesktops {
    static void mark(QWidget& window);
    // After the window is shown: asks the window manager to put it on every desktop. A
    // window hidden and shown again quickly may map before the manager has finished
    // withdrawing it (and dropping what mark() set); this request comes after the map.
    static void request(QWidget& window);
};

}  // namespace pennik
