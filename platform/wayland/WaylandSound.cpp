/*
 * Turns a beep into one debug line in the given log.
 */
#include "platform/wayland/WaylandSound.h"

namespace pennik {

void WaylandSound::beep() {
    log_.write("app.pennik.Pennik", "app", LogLevel::debug, "beep: no bell on Wayland", {});
}

}  // namespace pennik
