#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Geometry.h"
#include "platform/Dispatch.h"
#include "platform/Image.h"
#include "platform/Lifetime.h"
#include "platform/ScreenCapture.h"
#include "windows/ImageCache.h"
#include "windows/WindowStore.h"

namespace pennik {

// Still images of windows for the tiles, kept in memory only (the cache is
// never written anywhere). Captures need the screen-recording permission;
// without it nothing happens and the tiles show application icons.
class Thumbnails {
  public:
    Thumbnails(ScreenCapture& capture, Dispatch& dispatch, WindowStore& store, ImageCache& images);

    // The cache, by window id. The store removes entries when windows leave.
    ImageCache& images;
    // After each stored image, on the main thread.
    std::function<void(std::uint32_t, const Image&)> onImage;

    // Capture these windows (listed, not minimised), in order.
    void refresh(const std::vector<std::uint32_t>& ids);
    // One second after the last focus report, capture that window again.
    void noteFocus(std::uint32_t id);

    // The pixel size a window of this size is captured at: never enlarged,
    // 840 at most on the longer side, at least 1 × 1.
    static CaptureConfiguration configuration(Size window);

  private:
    ScreenCapture& capture_;
    Dispatch& dispatch_;
    WindowStore& store_;
    TaskHandle focusTask_;
    Lifetime lifetime_;
};

}  // namespace pennik
