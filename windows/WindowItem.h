#pragma once

#include <cstdint>
#include <string>

#include "core/Geometry.h"
#include "platform/Accessibility.h"

namespace pennik {

// One window. `id` is the window server's number and the key of the window
// everywhere; `element` is absent for windows known only from the window list.
struct WindowItem {
    std::uint32_t id = 0;
    std::int32_t pid = 0;
    std::string title;
    Size size;
    bool minimized = false;
    AXUIElement element;
};

}  // namespace pennik
