#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "platform/WindowInfo.h"

namespace pennik {

// Window-list options (CGWindowListOption bits).
inline constexpr std::uint32_t kCGWindowListOptionAll = 0;
inline constexpr std::uint32_t kCGWindowListOptionOnScreenOnly = 1;
inline constexpr std::uint32_t kCGWindowListExcludeDesktopElements = 16;
inline constexpr std::uint32_t kCGNullWindowID = 0;

// Keys of a window-list entry.
inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowAlpha = "kCGWindowAlpha";
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kCGWindowName = "kCGWindowName";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";  // rectangle dictionary

using CGDirectDisplayID = std::uint32_t;

// The window server's public side: the window list and display geometry.
// Any thread: the snapshot asks on the main thread, open-alone's job and the
// show-desktop checks on a background queue.
class WindowServer {
  public:
    virtual ~WindowServer() = default;

    // CGWindowListCopyWindowInfo: entries front to back, each a dictionary
    // under the kCGWindow… keys; nothing when the call fails.
    virtual std::optional<WindowInfo> copyWindowInfo(std::uint32_t options,
                                                     std::uint32_t relativeToWindow) = 0;
    // CGGetActiveDisplayList with room for `max` ids (empty on failure).
    virtual std::vector<CGDirectDisplayID> activeDisplayList(std::uint32_t max) = 0;
    virtual Rect displayBounds(CGDirectDisplayID display) = 0;  // CGDisplayBounds
};

}  // namespace pennik
