#pragma once

#include <cstdint>
#include <string>

#include "core/Geometry.h"

namespace pennik {

// One window as a list shows it. `id` is the desktop's own number for the window and its key
// everywhere; `pid` is the owning application's process (a stable stand-in where the desktop
// cannot tell); `title` is clean UTF-8; `size` in points.
struct DesktopWindow {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    std::string title;
    Size size;
    bool minimized = false;

    friend bool operator==(const DesktopWindow&, const DesktopWindow&) = default;
};

}  // namespace pennik
