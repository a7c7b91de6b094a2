#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Geometry.h"
#include "platform/Accessibility.h"
#include "platform/Value.h"

namespace pennik {

using WindowId = std::uint32_t;
using SpaceId = std::uint64_t;

enum class SimCloseButton { presses, refuses, absent };

// What a test says about a window it opens.
struct SimWindowSpec {
    std::string title = {};           // any bytes
    Rect bounds{100, 100, 800, 600};  // global display coordinates, origin top left
    std::int64_t layer = 0;
    double alpha = 1;
    std::optional<std::string> subrole = std::string("AXStandardWindow");  // nothing: no subrole
    bool minimized = false;
    // Nothing: the current space of the display the window lies on (the main
    // display when it lies on none). Empty: the window server knows no space.
    std::optional<std::vector<SpaceId>> spaces = {};
    SimCloseButton closeButton = SimCloseButton::presses;
    WindowId id = 0;  // 0: the next free window number
};

// One simulated window. Its descriptive fields may be changed at any time;
// minimising, raising and closing go through SimDesktop so that the
// notifications follow.
class SimWindow {
  public:
    std::string title;
    Rect bounds;
    std::int64_t layer = 0;
    double alpha = 1;
    std::optional<std::string> subrole;
    std::vector<SpaceId> spaces;  // empty: no space known, counts as on every desktop
    SimCloseButton closeButton = SimCloseButton::presses;

    // Deviations a test plants.
    std::map<std::string, AXValue> axValues;  // attributes answered with this value (any type)
    std::map<std::string, AXError> axErrors;  // attributes answered with this error
    std::map<std::string, Value>
        listValues;               // window-list keys replaced; a null value removes the key
    bool noWindowNumber = false;  // _AXUIElementGetWindow fails on its element

    WindowId id() const { return id_; }
    std::int32_t pid() const { return pid_; }
    bool minimized() const { return minimized_; }

  private:
    friend class SimDesktop;
    WindowId id_ = 0;
    std::int32_t pid_ = 0;
    bool minimized_ = false;
};

}  // namespace pennik
