/*
 * Keeps the connection's outputs and, index for index, the screens made from them in flipped
 * coordinates. The constructor hooks read() to output changes and runs it once; mainScreen() and
 * outputAt() cross between the two lists by index, so read() must refresh both together.
 */
#include "platform/wayland/WaylandScreens.h"

#include "core/ScreenOf.h"

namespace pennik {

WaylandScreens::WaylandScreens(WaylandConnection& connection) : connection_(connection) {
    connection_.onOutputsChanged = [this] { read(); };
    read();
}

// The callback captures this object, so the connection must outlive it and drop the callback here.
WaylandScreens::~WaylandScreens() {
    connection_.onOutputsChanged = nullptr;
}

// With a first output of 1920x1080 at (0, 0), the rectangle (1920, 0, 1280, 720) becomes (1920,
// 360, 1280, 720), as 1080 - 720 = 360.
Rect WaylandScreens::fromCompositor(const Rect& r, const Rect& first) {
    return Rect(r.minX() - first.minX(), first.maxY() - r.maxY(), r.width(), r.height());
}

// The y flip is its own inverse; only the x shift changes sign.
Rect WaylandScreens::toCompositor(const Rect& r, const Rect& first) {
    return Rect(r.minX() + first.minX(), first.maxY() - r.maxY(), r.width(), r.height());
}

Rect WaylandScreens::fromCompositor(const Rect& frame) const {
    return outputs_.empty() ? frame : fromCompositor(frame, outputs_.front().logical);
}

Rect WaylandScreens::toCompositor(const Rect& frame) const {
    return outputs_.empty() ? frame : toCompositor(frame, outputs_.front().logical);
}

void WaylandScreens::read() {
    // Stored first, because fromCompositor() below measures from the front of outputs_.
    outputs_ = connection_.outputs();
    std::vector<Screen> before = std::move(screens_);
    screens_.clear();
    for (const auto& o : outputs_) {
        const Rect f = fromCompositor(o.logical);
        screens_.push_back({f, f});
    }
    // An output tells its layout in several events; only a difference is reported.
    if (screens_ != before && onChange) onChange();
}

std::vector<Screen> WaylandScreens::screens() {
    return screens_;
}

std::optional<Screen> WaylandScreens::mainScreen() {
    if (screens_.empty()) return std::nullopt;
    if (focusedOutput)
        if (wl_output* focused = focusedOutput())
            for (std::size_t i = 0; i < outputs_.size(); ++i)
                if (outputs_[i].output == focused) return screens_[i];
    return screens_.front();
}

std::optional<WaylandConnection::Output> WaylandScreens::outputAt(const Rect& frame) const {
    std::vector<Rect> frames;
    frames.reserve(screens_.size());
    for (const Screen& s : screens_) frames.push_back(s.frame);
    auto i = ScreenOf::index(frame, frames);
    if (!i) return std::nullopt;
    return outputs_[*i];
}

}  // namespace pennik
