#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Geometry.h"
#include "desktop/Desktop.h"
#include "desktop/ImageCache.h"
#include "platform/Dispatch.h"
#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/ScreenCapture.h"

namespace pennik {

// Still images of windows for the tiles, kept in memory only (the cache is
// never written anywhere). Captures need the screen-recording permission;
// without it nothing happens and the tiles show application icons.
class Thumbnails {
  public:
    Thumbnails(ScreenCapture& capture, Dispatch& dispatch, Desktop& desktop, ImageCache& images);

    // The cache, by window id. The desktop removes entries when windows leave.
    ImageCache& images;
    // After each stored image, on the main thread.
    std::function<void(std::uint32_t, const Image&)> onImage;
    // The largest device pixel ratio the tiles are drawn at; 1 when unset.
    std::function<double()> pixelRatio;

    // Capture these windows (listed, not minimised), in order.
    void refresh(const std::vector<std::uint32_t>& ids);
    // One second after the last focus report, capture that window again.
    void noteFocus(std::uint32_t id);

    // The pixel size a window of this size is captured at: never enlarged,
    // 840 at most on the longer side, at least 1 × 1.
    static CaptureConfiguration configuration(Size window);

    struct Pixels {
        int width = 0;
        int height = 0;
        friend bool operator==(const Pixels&, const Pixels&) = default;
    };
    // The box no tile ever draws a thumbnail beyond, in pixels at `ratio` per point.
    static Pixels largestDrawn(double ratio);
    // A captured image of `image` pixels is kept at this size: the largest a tile draws it
    // at, never enlarged. A capture is a few times larger than any tile shows it, and the
    // cache holds one per window for as long as the window lives.
    static Pixels keptSize(Pixels image, double ratio);

  private:
    // Stores a captured image at the size kept, told through onImage, unless its window went
    // or was minimised meanwhile.
    void keep(std::uint32_t id, Image image);

    ScreenCapture& capture_;
    Dispatch& dispatch_;
    Desktop& desktop_;
    TaskHandle focusTask_;
    Lifetime lifetime_;
};

}  // namespace pennik
