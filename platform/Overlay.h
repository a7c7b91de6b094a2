#pragma once

#include <functional>

#include "core/Geometry.h"
#include "platform/Image.h"

namespace pennik {

// A picture shown above every window, for a desktop where the program's panel cannot be a
// window of the toolkit (a Wayland compositor places its own windows; a layer above them is
// the compositor's to give). The panel draws itself into an image and hands it over here.
// Main thread only.
class Overlay {
  public:
    virtual ~Overlay() = default;

    // What the pointer does on the shown picture, in points from its top-left corner.
    struct Pointer {
        enum class Kind { enter, move, press, release, leave, scroll };
        Kind kind = Kind::move;
        Point at;
        int button = 0;    // 1 left, 2 middle, 3 right (press, release)
        double delta = 0;  // scroll: points down (+) or up (-)
        bool operator==(const Pointer&) const = default;
    };

    // Shows `image` (device pixels, ARGB32 premultiplied, `scale` pixels per point) with its
    // top-left corner at `frame`'s (screen coordinates, as Screens gives them) and its size in
    // points, above every window; a later call while shown replaces the picture at once.
    // The keyboard stays where it is.
    virtual void show(const Image& image, const Rect& frame, double scale) = 0;
    // As show(), for a picture that differs from the one shown before (same frame, size and
    // scale) only within `changed` (points from its top-left): an overlay may take that part
    // alone. By default, show().
    virtual void showChanged(const Image& image, const Rect& frame, double scale,
                             const Rect& changed) {
        (void)changed;
        show(image, frame, scale);
    }
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    // The pixels per point of the screen that holds `frame`, for drawing the next picture sharp.
    virtual double scaleAt(const Rect& frame) const = 0;

    // Set once by the panel.
    std::function<void(const Pointer&)> onPointer;
};

}  // namespace pennik
