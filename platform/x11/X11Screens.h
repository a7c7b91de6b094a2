#pragma once

#include <optional>
#include <vector>

#include "platform/ScreenCapture.h"
#include "platform/x11/X11Connection.h"

namespace pennik {

// The displays on X11: one screen per RandR output that shows something
// (outputs mirroring one CRTC count once), the primary output first; the
// root window's size when RandR has nothing to say. The visible frame is
// the screen cut down to the window manager's work area (_NET_WORKAREA of
// the current desktop), without panels and docks.
//
// Coordinates are the seam's, as on the Mac, converted once when read:
// origin at the bottom left of the first screen, y up. An X rectangle
// (x, y, w, h) with the first screen at (x0, y0, w0, h0) becomes
// (x - x0, (y0 + h0) - (y + h), w, h): y is flipped about the first
// screen's height.
//
// Kept current from RandR's screen-change events and the root's
// _NET_WORKAREA / _NET_CURRENT_DESKTOP changes. mainScreen() is the screen
// holding the focused window's centre (_NET_ACTIVE_WINDOW), else the one
// holding the pointer. Main thread.
class X11Screens : public Screens {
  public:
    explicit X11Screens(X11Connection& connection);
    ~X11Screens() override;
    X11Screens(const X11Screens&) = delete;
    X11Screens& operator=(const X11Screens&) = delete;

    std::optional<Screen> mainScreen() override;
    std::vector<Screen> screens() override;

    // The toolkit's device pixels per point: the screens are handed out in points, as the
    // views that are placed on them count (at 2×, a 2560-pixel screen is 1280 points wide).
    void setPixelRatio(double ratio);

    // The conversion, for a list of X rectangles with the first screen first.
    static Rect toSeam(const Rect& xRect, const Rect& firstScreen);

  private:
    void read();

    X11Connection& conn_;
    std::vector<Rect> xFrames_;  // X coordinates, first screen first
    std::vector<Screen> screens_;
    std::vector<X11Connection::Subscription> subscriptions_;
    double ratio_ = 1;
};

}  // namespace pennik
