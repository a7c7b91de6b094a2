#include "platform/x11/X11Trust.h"

namespace pennik {

bool X11Trust::isProcessTrusted() {
    if (conn_.failed()) return false;
    // Zero length: whether the root can be read at all, not what it holds now. A window
    // manager that restarts leaves the list unset for a moment, and that is no reason to
    // let go of the keys.
    auto cookie = xcb_get_property(conn_.xcb(), 0, conn_.root(),
                                   conn_.atom(X11Atom::_NET_CLIENT_LIST_STACKING),
                                   XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
    auto reply = conn_.reply(xcb_get_property_reply, cookie);
    return reply != nullptr;
}

}  // namespace pennik
