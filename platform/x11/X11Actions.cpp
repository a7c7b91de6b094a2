#include "platform/x11/X11Actions.h"

namespace pennik {

namespace {

constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kIconicState = 3;

}  // namespace

X11Actions::X11Actions(X11Clients& clients) : clients_(clients) {}

void X11Actions::message(xcb_window_t window, X11Atom type, std::uint32_t d0, std::uint32_t d1,
                         std::uint32_t d2) {
    X11Connection& conn = clients_.connection();
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = conn.atom(type);
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    xcb_send_event(conn.xcb(), 0, conn.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    conn.flush();
}

bool X11Actions::activate(xcb_window_t window) {
    auto client = clients_.read(window);
    if (!client) return false;
    activate(*client);
    return true;
}

void X11Actions::activate(const X11Client& client) {
    auto root = clients_.root();
    if (root && client.desktop && !X11Clients::onDesktop(client, root->currentDesktop) &&
        *client.desktop < root->desktops)
        switchDesktop(*client.desktop);
    message(client.window, X11Atom::_NET_ACTIVE_WINDOW, kSourcePager, XCB_CURRENT_TIME,
            root ? root->active : 0);
}

void X11Actions::minimize(xcb_window_t window) {
    message(window, X11Atom::WM_CHANGE_STATE, kIconicState);
}

void X11Actions::close(xcb_window_t window) {
    message(window, X11Atom::_NET_CLOSE_WINDOW, XCB_CURRENT_TIME, kSourcePager);
}

void X11Actions::switchDesktop(std::uint32_t desktop) {
    message(clients_.connection().root(), X11Atom::_NET_CURRENT_DESKTOP, desktop, XCB_CURRENT_TIME);
}

void X11Actions::showDesktop(bool show) {
    message(clients_.connection().root(), X11Atom::_NET_SHOWING_DESKTOP, show ? 1 : 0);
}

}  // namespace pennik
