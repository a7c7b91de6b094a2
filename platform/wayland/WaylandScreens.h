#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/ScreenCapture.h"
#include "platform/wayland/WaylandConnection.h"

namespace pennik {

// The displays on a Wayland compositor: one screen per output, in the order the compositor
// announced them, each as large as its logical layout (xdg-output's, else the mode divided by
// the output's scale): the compositor already counts in points, a 2× output of 2560 pixels
// being 1280 wide. The protocols tell nothing of panels, so the visible frame is the whole.
//
// Coordinates are the seam's, as on the Mac: origin at the bottom left of the first screen,
// y up. A compositor rectangle (x, y, w, h) with the first output at (x0, y0, w0, h0) becomes
// (x - x0, (y0 + h0) - (y + h), w, h), and back the same way.
//
// mainScreen() is the output of the activated toplevel (focusedOutput), else the first.
// Kept current from the connection's output events. Main thread.
class WaylandScreens : public Screens {
  public:
    explicit WaylandScreens(WaylandConnection& connection);
    ~WaylandScreens() override;
    WaylandScreens(const WaylandScreens&) = delete;
    WaylandScreens& operator=(const WaylandScreens&) = delete;

    std::optional<Screen> mainScreen() override;
    std::vector<Screen> screens() override;

    // The output the focused window shows on; null when unknown. Set once by the session.
    std::function<wl_output*()> focusedOutput;

    // The output holding the largest part of a frame in screen coordinates; nothing when
    // there is no output.
    std::optional<WaylandConnection::Output> outputAt(const Rect& frame) const;
    // A frame in screen coordinates as the compositor places it, and back.
    Rect toCompositor(const Rect& frame) const;
    Rect fromCompositor(const Rect& frame) const;
    // The conversions, for a first output at `first` (compositor coordinates).
    static Rect fromCompositor(const Rect& frame, const Rect& first);
    static Rect toCompositor(const Rect& frame, const Rect& first);

  private:
    void read();

    WaylandConnection& connection_;
    std::vector<WaylandConnection::Output> outputs_;
    std::vector<Screen> screens_;
};

}  // namespace pennik
