#pragma once

#include <string>
#include <vector>

namespace pennik {

// What a compositor offers, asked on a connection of its own that is closed again at once:
// the interfaces of its globals. Cheap (one round trip), so that a start can choose its
// desktop before any toolkit or connection of the program's own exists.
struct WaylandProbe {
    bool reached = false;
    std::string error;                 // not reached: why
    std::vector<std::string> globals;  // the interface names, as announced

    // `display`: a name in $XDG_RUNTIME_DIR or a path, as $WAYLAND_DISPLAY holds it.
    static WaylandProbe of(const std::string& display);
};

}  // namespace pennik
