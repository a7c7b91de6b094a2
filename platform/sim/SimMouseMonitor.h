#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Geometry.h"
#include "platform/MouseMonitor.h"

namespace pennik {

class SimDispatch;

// The system's global mouse-down monitors. A test clicks at a point in screen
// coordinates (origin at the bottom left of the first display, y up, as the
// displays' frames are given); a click on one of the program's own windows
// goes to that window and is not reported, as on the Mac. Main thread only.
class SimMouseMonitor : public MouseMonitor {
  public:
    enum class Button { left, right, middle };

    explicit SimMouseMonitor(SimDispatch& dispatch) : dispatch_(dispatch) {}

    TaskHandle addGlobalMonitor(std::uint64_t mask, std::function<void()> handler) override;

    // Where the program's own windows are; without it, no point is one of them.
    std::function<bool(Point)> ownWindowAt;

    // A mouse-down at `at`: every monitor asking for the button hears of it on
    // the main queue. False when it landed on the program's own window.
    bool click(Point at, Button button = Button::left);
    std::size_t monitorCount() const;  // installed and not removed

  private:
    struct Monitor;
    SimDispatch& dispatch_;
    std::vector<std::shared_ptr<Monitor>> monitors_;
};

}  // namespace pennik
