#pragma once

#include <xcb/xcb.h>

#include <string_view>

namespace pennik {

// The toolkit's own X connection, for the few properties the views set or read
// themselves (a window on every desktop, blur behind the panel, the tray's colours).
struct ToolkitX11 {
    // Null when the toolkit does not run on X11.
    static xcb_connection_t* connection();
    // Interned, made if missing (what it names may come later); none on an error.
    static xcb_atom_t atom(xcb_connection_t* c, std::string_view name);
    // The screen of $DISPLAY (":0.1" is screen 1), which names a screen's selections.
    static int screenNumber();
};

}  // namespace pennik
