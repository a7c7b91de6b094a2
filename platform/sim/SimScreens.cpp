#include "platform/sim/SimScreens.h"

#include "platform/sim/SimDesktop.h"

namespace pennik {

namespace {

// Global display coordinates (origin top left of the primary display, y down)
// to the toolkit's (origin bottom left, y up).
Screen toScreen(const SimDisplaySpec& spec, double primaryHeight) {
    const Rect& b = spec.bounds;
    Rect frame(b.minX(), primaryHeight - b.maxY(), b.width(), b.height());
    Rect visible(frame.minX(), frame.minY() + spec.dock, frame.width(),
                 frame.height() - spec.menuBar - spec.dock);
    return Screen{frame, visible};
}

}  // namespace

std::optional<Screen> SimScreens::mainScreen() {
    desktop_.dispatch_.requireMain("NSScreen mainScreen");
    if (!desktop_.mainDisplay_ || desktop_.displays_.empty()) return std::nullopt;
    auto* display = desktop_.display(*desktop_.mainDisplay_);
    if (!display) return std::nullopt;
    return toScreen(display->spec, desktop_.displays_.front().spec.bounds.height());
}

std::vector<Screen> SimScreens::screens() {
    desktop_.dispatch_.requireMain("NSScreen screens");
    std::vector<Screen> out;
    for (auto& display : desktop_.displays_)
        out.push_back(toScreen(display.spec, desktop_.displays_.front().spec.bounds.height()));
    return out;
}

}  // namespace pennik
