#pragma once

#include <mutex>
#include <vector>

#include "platform/WindowServer.h"
#include "platform/x11/X11Clients.h"

namespace pennik {

// The window list and the displays, read from the window manager's EWMH
// properties. Which Mac fact stands for which X fact:
//
//   kCGWindowNumber    the client window's id (not its frame's)
//   front to back      _NET_CLIENT_LIST_STACKING read top first
//   kCGWindowLayer     by _NET_WM_WINDOW_TYPE: normal, dialog, splash 0;
//                      utility and toolbar 3 (floating panels); dock 20;
//                      notification 25 (status); menus 101; tooltips 200;
//                      drag-and-drop 500; desktop kCGDesktopWindowLevel.
//                      Layer 18 is never a client's: it is the Dock's
//                      show-desktop mark (below)
//   kCGWindowAlpha     _NET_WM_WINDOW_OPACITY, 1 without it
//   kCGWindowOwnerPID  _NET_WM_PID when that process exists here; else a
//                      synthetic process per client leader or WM_CLASS
//                      (X11Clients)
//   kCGWindowOwnerName WM_CLASS's class, else its instance
//   kCGWindowName      _NET_WM_NAME, else WM_NAME in any encoding; titles
//                      need no permission on X, so they are always given
//   kCGWindowBounds    the frame (client plus _NET_FRAME_EXTENTS) in root
//                      coordinates, whose origin is the top left like the
//                      Mac's global display coordinates
//   on screen (opt. 1) mapped, not _NET_WM_STATE_HIDDEN, on the current
//                      desktop or sticky. Minimised (HIDDEN) windows and
//                      windows of other desktops are listed with option 0
//                      only, as the Mac lists them
//   show desktop       _NET_SHOWING_DESKTOP = 1 unmaps the windows without
//                      HIDDEN. The list then shows what the Mac shows: a
//                      layer-18 entry owned by "Dock" covering the first
//                      display, and each such window still on screen but
//                      moved past the right edge of every display
//   desktop elements   desktop-type windows; option 16 leaves them out
//   displays           RandR monitors (the root window without RandR),
//                      numbered from 1 in the server's order
class X11WindowServer : public WindowServer {
  public:
    explicit X11WindowServer(X11Clients& clients);

    std::optional<WindowInfo> copyWindowInfo(std::uint32_t options,
                                             std::uint32_t relativeToWindow) override;
    std::vector<CGDirectDisplayID> activeDisplayList(std::uint32_t max) override;
    Rect displayBounds(CGDirectDisplayID display) override;

    static constexpr std::int32_t kDockPid = 0;
    static constexpr std::uint32_t kShowDesktopWindow = 0;
    static constexpr std::int64_t kDesktopLayer = -2147483624;
    static std::int64_t layerOf(X11WindowType type);

    // The displays' rectangles, in root coordinates.
    std::vector<Rect> displays();

  private:
    X11Clients& clients_;
    std::mutex mutex_;
    std::vector<Rect> displays_;  // as the last display read found them
};

}  // namespace pennik
